# Shared by the set-up and test scripts: where things are.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
venv=$repo/.venv

# Python 3.12 from PATH, or from pyenv when it is installed but not selected.
find_python312() {
    if python3.12 -c '' >/dev/null 2>&1; then
        command -v python3.12
        return
    fi
    local candidate
    for candidate in "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.12*/bin/python3.12; do
        if [ -x "$candidate" ]; then
            echo "$candidate"
            return
        fi
    done
    echo "Python 3.12 not found (install it, e.g. with pyenv)" >&2
    return 1
}
