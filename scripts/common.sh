# Shared by the set-up and test scripts: where things are.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
venv=$repo/.venv

# True when $1 is a Python 3.12 that can make a virtual environment.
is_python312() {
    "$1" -c 'import sys, venv, ensurepip; sys.exit(sys.version_info[:2] != (3, 12))' \
        >/dev/null 2>&1
}

# Sets python312 to a Python 3.12, or stops the script with one message saying
# how to get one. Looked for, in order: $PYTHON (when set, it alone), python3.12
# and python3 on PATH, then pyenv's versions, newest first. Debian 12 and 13
# ship none (3.11 and 3.13), so it usually comes from pyenv.
need_python312() {
    python312=""
    if [ -n "${PYTHON:-}" ]; then
        if is_python312 "$PYTHON"; then
            python312=$PYTHON
            return
        fi
        echo "PYTHON=$PYTHON is not a Python 3.12 with venv and ensurepip" >&2
        exit 1
    fi
    local candidate
    for candidate in python3.12 python3; do
        if command -v "$candidate" >/dev/null && is_python312 "$(command -v "$candidate")"; then
            python312=$(command -v "$candidate")
            return
        fi
    done
    local pyenv_root=${PYENV_ROOT:-$HOME/.pyenv}
    while read -r candidate; do
        if [ -n "$candidate" ] && is_python312 "$candidate"; then
            python312=$candidate
            return
        fi
    done < <(ls -d "$pyenv_root"/versions/3.12*/bin/python3.12 2>/dev/null | sort -rV)
    cat >&2 <<EOF
Python 3.12 not found: Vellora builds for CPython 3.12, which Debian 12 and 13
do not ship. Install it, for example with pyenv ('pyenv install 3.12'), or point
PYTHON at one and run again: PYTHON=/path/to/python3.12 bash $0
EOF
    exit 1
}

# Installs the Debian packages among "$@" that are not installed yet (apt's
# output goes to stderr, so that a script's stdout stays its result).
apt_install() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        "${missing[@]}" >&2
}

# A tar, on stdout, of this tree's files as the work tree has them: tracked
# ones and new ones not ignored, but none that is gone.
tree_tar() {
    git -C "$repo" ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
        if [ -e "$repo/$f" ] || [ -L "$repo/$f" ]; then printf '%s\0' "$f"; fi
    done | tar -C "$repo" --null -T - -cf -
}

# Exports PDFium_ROOT: the one the user points at, else the directory that
# scripts/provision-pdfium.sh makes from Debian's packages. A relative root is
# the user's, from where the command runs; the builds run elsewhere, so it is
# made absolute here (as written, symbolic links kept).
use_pdfium_root() {
    if [ -z "${PDFium_ROOT:-}" ]; then
        PDFium_ROOT=$(bash "$repo/scripts/provision-pdfium.sh")
    elif [[ $PDFium_ROOT != /* ]]; then
        PDFium_ROOT=$(realpath -ms -- "$PDFium_ROOT")
    fi
    export PDFium_ROOT
}
