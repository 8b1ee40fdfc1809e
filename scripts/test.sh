#!/usr/bin/env bash
# Builds the engine and runs its C++ tests, reinstalls the module from this
# tree, then runs the Python tests against the installed module.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

use_pdfium_root
build=$repo/build

bash "$repo/scripts/cmake-configure.sh" "$build" -DVELLORA_BUILD_BINDINGS=OFF
"$venv/bin/cmake" --build "$build"
(cd "$build" && "$venv/bin/ctest" --output-on-failure -j "$(nproc)")

"$venv/bin/python" -m pip install -q "$repo"
cd "$repo"
# The report lets the sanitizer run show that it skips nothing run here.
"$venv/bin/python" -m pytest --junitxml="$build/pytest.xml" "$@"
