#!/usr/bin/env bash
# One-time set-up on Debian 12 or 13: system packages, PDFium, the venv, and
# the vellora module installed into it. Safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# clang 19 with its runtimes (libFuzzer, sanitizers) for scripts/fuzz.sh: Debian
# 12's default clang (14) lacks C++23's <expected>; clang-19 is in both 12 and 13.
packages=(g++ binutils pkg-config ninja-build libpng-dev libspdlog-dev libfmt-dev
          libgtest-dev libbenchmark-dev qpdf libreoffice-core-nogui xz-utils bzip2
          clang-19 libclang-rt-19-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

PDFium_ROOT=$(bash "$repo/scripts/provision-pdfium.sh")
export PDFium_ROOT

if [ ! -x "$venv/bin/python" ]; then
    "$(find_python312)" -m venv "$venv"
fi
"$venv/bin/python" -m pip install -q --upgrade pip
"$venv/bin/python" -m pip install -q -r "$repo/requirements-dev.txt"
"$venv/bin/python" -m pip install -q "$repo"
echo "set-up done: vellora installed in $venv (PDFium from $PDFium_ROOT)"
