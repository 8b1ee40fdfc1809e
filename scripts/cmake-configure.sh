#!/usr/bin/env bash
# Configures a build directory of this checkout with what every build shares:
# Ninja, PDFium_ROOT (the environment's, else the provisioned one), and the
# set-up venv's cmake, ninja and Python, or PATH's cmake, ninja and python3
# where there is no venv (a chroot, a fresh machine). The caller passes only
# its own options.
#
# Usage: scripts/cmake-configure.sh BUILD_DIR [cmake arguments...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [cmake arguments...]" >&2
    exit 2
fi
build=$1
shift

# The venv's tool $1, else PATH's $2 (default $1).
tool() {
    if [ -x "$venv/bin/$1" ]; then
        echo "$venv/bin/$1"
    elif command -v "${2:-$1}" >/dev/null; then
        command -v "${2:-$1}"
    else
        echo "cmake-configure: ${2:-$1} not found (run scripts/setup.sh)" >&2
        exit 1
    fi
}
cmake=$(tool cmake)
ninja=$(tool ninja)
python=$(tool python python3)

use_pdfium_root

exec "$cmake" -S "$repo" -B "$build" -G Ninja -DPDFium_ROOT="$PDFium_ROOT" \
    -DCMAKE_MAKE_PROGRAM="$ninja" -DPython_EXECUTABLE="$python" "$@"
