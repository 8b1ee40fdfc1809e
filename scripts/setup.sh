#!/usr/bin/env bash
# One-time set-up on Debian 12 or 13: system packages, PDFium, the venv, and
# the vellora module installed into it. Safe to run again.
#
# Usage: scripts/setup.sh [--system-only]
#   --system-only  the Debian packages and PDFium only, no venv (for building
#                  and testing the engine where no Python 3.12 runs)
# Environment: PYTHON=/path/to/python3.12 names the Python to use.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

system_only=false
case "${1:-}" in
    "") ;;
    --system-only) system_only=true ;;
    *) echo "usage: $0 [--system-only]" >&2; exit 2 ;;
esac

# Before any download: without Python 3.12 the rest is of no use.
$system_only || need_python312

# clang 19 with its runtimes (libFuzzer, sanitizers) for scripts/fuzz.sh: Debian
# 12's default clang (14) lacks C++23's <expected>; clang-19 is in both 12 and 13.
# llvm-19 has the symbolizer that its runtime looks for: fuzz.sh tells whose
# fault a report is by the names of its frames.
# locales: the sources localedef compiles a comma-decimal locale from, for the
# test that the text forms ignore the C locale. PDFium is not among them: with
# PDFium_ROOT set it is the user's, and without it provisioning installs
# libreoffice-core-nogui and what it needs itself.
packages=(g++ binutils pkg-config ninja-build libpng-dev libspdlog-dev libfmt-dev
          libgtest-dev libbenchmark-dev qpdf clang-19 libclang-rt-19-dev llvm-19 locales)
# Without the venv, the engine's build and its fixture script take Debian's own.
$system_only && packages+=(cmake python3)
apt_install "${packages[@]}"

use_pdfium_root
if $system_only; then
    echo "set-up done: Debian packages and PDFium (from $PDFium_ROOT); no venv"
    exit 0
fi

if [ ! -x "$venv/bin/python" ]; then
    "$python312" -m venv "$venv"
fi
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q -r "$repo/requirements-dev.txt"
"$venv/bin/python" -m pip install -q "$repo"
echo "set-up done: vellora installed in $venv (PDFium from $PDFium_ROOT)"
