#!/usr/bin/env bash
# The engine, its C++ tests, the fuzz replay and the Python module built with
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery: the first report
# fails the run), then the whole C++ suite and the whole Python suite on them.
# The module goes into its own venv (.venv-sanitize), never into .venv.
#
# Usage: scripts/sanitize.sh [pytest arguments]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

use_pdfium_root
build=$repo/build-sanitize
san_venv=$repo/.venv-sanitize
pybuild=${VELLORA_SANITIZE_PYBUILD:-/tmp/hardening-pybuild}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# GCC leaves float-cast-overflow out of "undefined"; the engine turns doubles
# into pixel counts.
sanitize_flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
sanitize_flags+=" -fno-omit-frame-pointer"
# -O1 keeps the build quick and the stacks readable.
opt_flags="-O1 -g"

# The sanitizer runtimes of the compiler that builds the module; Python is not
# instrumented, so they must be loaded before anything else.
libasan=$(realpath "$(g++ -print-file-name=libasan.so)")
libubsan=$(realpath "$(g++ -print-file-name=libubsan.so)")
for lib in "$libasan" "$libubsan"; do
    [ -f "$lib" ] || { echo "sanitizer runtime not found: $lib" >&2; exit 1; }
done

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=86:\
detect_stack_use_after_return=1:check_initialization_order=1:\
strict_init_order=1:fast_unwind_on_malloc=0:\
malloc_context_size=40:print_summary=1"
# The pytest run also needs the re-import entry; the strict run at the end
# goes with the interpreter's own entries alone.
mkdir -p "$build"
cat "$repo/tests/sanitizer/lsan-python.supp" "$repo/tests/sanitizer/lsan-reimport.supp" \
    > "$build/lsan-pytest.supp"
lsan_options() { echo "suppressions=$1:print_suppressions=0"; }
export LSAN_OPTIONS=$(lsan_options "$repo/tests/sanitizer/lsan-python.supp")
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1:exitcode=87"

echo "== sanitizer build: engine, C++ tests, fuzz replay"
bash "$repo/scripts/cmake-configure.sh" "$build" \
    -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$sanitize_flags" -DCMAKE_C_FLAGS="$sanitize_flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$opt_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$opt_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" \
    -DVELLORA_BUILD_BINDINGS=OFF -DVELLORA_BUILD_TESTS=ON -DVELLORA_BUILD_FUZZERS=ON
"$venv/bin/cmake" --build "$build" -j "$jobs"
(cd "$build" && "$venv/bin/ctest" --output-on-failure -j "$jobs")

echo "== sanitizer build: Python module into $san_venv"
if [ ! -x "$san_venv/bin/python" ]; then
    need_python312
    "$python312" -m venv "$san_venv"
fi
"$san_venv/bin/python" -m pip install -q --upgrade pip
"$san_venv/bin/python" -m pip install -q -r "$repo/requirements-dev.txt"
# No build isolation: the venv already holds the pinned build requirements.
CXXFLAGS="$sanitize_flags" LDFLAGS="-fsanitize=address,undefined,float-cast-overflow" \
"$san_venv/bin/python" -m pip install -q --no-build-isolation --force-reinstall --no-deps \
    -C build-dir="$pybuild" -C cmake.build-type=RelWithDebInfo -C install.strip=false \
    -C cmake.define.CMAKE_CXX_COMPILER=g++ \
    -C "cmake.define.CMAKE_CXX_FLAGS_RELWITHDEBINFO=$opt_flags" \
    "$repo"

echo "== Python tests with the sanitizer runtime preloaded"
# Subprocesses that the tests start inherit the preload and the options; the
# compiler of the test-only probe module and the helper programs
# (tests/python/tools.py) run without the preload.
export VELLORA_SANITIZE_CXX=g++
export CXX=$repo/tests/sanitizer/cxx-without-preload
cd "$repo"
LSAN_OPTIONS=$(lsan_options "$build/lsan-pytest.supp") \
LD_PRELOAD="$libasan $libubsan" "$san_venv/bin/python" -m pytest -p no:cacheprovider \
    --junitxml="$build/pytest.xml" "$@"
# A test that passed in the plain run (scripts/test.sh) and did not pass here fails the run.
if [ -f "$repo/build/pytest.xml" ]; then
    "$san_venv/bin/python" "$repo/tests/sanitizer/ran_there_too.py" \
        "$repo/build/pytest.xml" "$build/pytest.xml"
else
    echo "sanitize: no report of a plain run (bash scripts/test.sh) to compare with"
fi

echo "== every road of the module in one import, without the re-import entry"
LD_PRELOAD="$libasan $libubsan" "$san_venv/bin/python" examples/quickstart.py \
    -o "$build/quickstart.png" > /dev/null
LD_PRELOAD="$libasan $libubsan" "$san_venv/bin/python" - examples/sample.pdf <<'PY'
import sys
import vellora
data = open(sys.argv[1], "rb").read()
document = vellora.PdfDocument.load_from_memory(data)
del data
print(document.metadata, document.page_count)
for index in range(document.page_count):
    page = document.get_page(index)
    point = page.page_to_device(vellora.Point2D(72.0, 720.0), 612, 792)
    print(point, page.device_to_page(point, 612, 792, rotate=1), page.extract_text()[:10])
    print(page.render(36))
document.apply_edits("{}")
assert vellora.PdfDocument.load_from_memory(document.save_incremental()).page_count == 2
print(vellora.engine_version(), vellora.engine_build_info(), vellora.DevicePoint(1, 2))
PY
echo "sanitize: all suites passed"
