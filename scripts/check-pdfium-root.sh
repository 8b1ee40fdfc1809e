#!/usr/bin/env bash
# Checks that a build folder builds against the PDFium it is told to use.
# Four copies of the PDFium in use stand for four PDFium builds: roots a and b,
# and a split layout with the headers under h and the library under l. Each
# configure below is checked for compile commands that take the headers named
# and no other copy, a run path and loaded library that are those of the
# library named, and tests that pass with every other copy moved away.
#
#   1. Configured again with another root, through -D or through the
#      environment alone, the folder takes that root; with the same root
#      written another way, it rebuilds nothing.
#   2. A -D root wins over the environment's in an existing folder, as in a
#      fresh one.
#   3. A relative root, given to the shared configure step in the environment
#      or to cmake with -D, is taken from the directory the command runs from;
#      cmake run again from inside the build folder keeps it.
#   4. Headers and library set with -DPDFium_INCLUDE_DIR and -DPDFium_LIBRARY
#      are kept wherever they lie, whatever the root; a set path that does not
#      exist stops the configure with an error that names it.
#   5. The package build (pip) with a relative root compiles with its headers.
#
# Usage: scripts/check-pdfium-root.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

use_pdfium_root
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
library=$(basename "$(ls "$PDFium_ROOT"/lib/libpdfium*.so | head -n 1)")
cp -a "$PDFium_ROOT" "$work/a"
cp -a "$PDFium_ROOT" "$work/b"
mkdir -p "$work/h" "$work/l/lib" "$work/w"
cp -a "$PDFium_ROOT/include" "$work/h/include"
cp -a "$PDFium_ROOT/lib/$library" "$work/l/lib/"
copies=("$work/a" "$work/b" "$work/h" "$work/l")
build=$work/build
target=vellora_pdfium_lifetime_tests
exe=$build/tests/cpp/$target

fail() { echo "check-pdfium-root: FAILED: $*" >&2; exit 1; }
say() { echo "check-pdfium-root: $*"; }

# builds_with HEADERS LIBDIR: the build compiles with HEADERS, links and runs
# the library in LIBDIR, and names no other copy.
builds_with() {
    local headers=$1 libdir=$2 copy runpath loaded away=()
    "$venv/bin/cmake" --build "$build" --target "$target" > "$work/build.log" \
        || { cat "$work/build.log" >&2; fail "the build with $headers and $libdir does not build"; }
    grep -qF -- "-isystem $headers " "$build/compile_commands.json" \
        || fail "no compile command takes the headers in $headers"
    runpath=$(readelf -d "$exe" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]$/\2/p')
    [[ ":$runpath:" == *":$libdir:"* ]] || fail "the tests' run path is '$runpath', not $libdir"
    for copy in "${copies[@]}"; do
        [[ $headers == "$copy"/* || $libdir == "$copy"/* ]] && continue
        ! grep -qF -- "$copy/" "$build/compile_commands.json" \
            || fail "a compile command still names $copy"
        [[ $runpath != *"$copy/"* ]] || fail "the tests' run path '$runpath' names $copy"
        away+=("$copy")
    done
    # With the other copies out of the way, the tests can only run on this one.
    for copy in "${away[@]}"; do mv "$copy" "$copy.away"; done
    loaded=$(ldd "$exe" | awk '/pdfium/ {print $3}')
    [ "$loaded" = "$libdir/$library" ] || fail "the tests load '$loaded', not $libdir/$library"
    (cd "$build" && "$venv/bin/ctest" -R 'make_fixtures|PdfiumLifetime' --output-on-failure \
        > "$work/ctest.log") || { cat "$work/ctest.log" >&2; fail "the tests fail on $libdir"; }
    for copy in "${away[@]}"; do mv "$copy.away" "$copy"; done
}

# uses ROOT: builds_with ROOT's headers and library.
uses() { builds_with "$1/include" "$1/lib"; }

nothing_to_rebuild() {
    "$venv/bin/ninja" -C "$build" -n "$target" | grep -q 'no work to do' \
        || fail "$1 rebuilds something"
}

# configure ARGS: the shared configure step, run from $work/w.
configure() {
    (cd "$work/w" && bash "$repo/scripts/cmake-configure.sh" "$build" "$@") \
        > "$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
}

# cmake_here DIR ARGS: plain cmake on the build folder, run from DIR, with no
# PDFium_ROOT in the environment unless ARGS set one through env.
cmake_here() {
    local dir=$1
    shift
    (cd "$dir" && env -u PDFium_ROOT "$@" "$build") > "$work/configure.log" 2>&1 \
        || { cat "$work/configure.log" >&2; fail "configure failed"; }
}

say "1. another root, the same root"
PDFium_ROOT=$work/a configure -DVELLORA_BUILD_BINDINGS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
uses "$work/a"
PDFium_ROOT=$work/b configure
uses "$work/b"
PDFium_ROOT=$work/b/ configure
nothing_to_rebuild "configuring again with the same root"
# The environment alone, once the cache no longer holds a root.
cmake_here "$work/w" env PDFium_ROOT="$work/a" "$venv/bin/cmake" -U PDFium_ROOT
uses "$work/a"

say "2. -D over the environment in an existing folder"
cmake_here "$work/w" env PDFium_ROOT="$work/a" "$venv/bin/cmake" -DPDFium_ROOT="$work/b"
uses "$work/b"

say "3. relative roots"
PDFium_ROOT=../a configure
uses "$work/a"
cmake_here "$work/w" "$venv/bin/cmake" -DPDFium_ROOT=../b
uses "$work/b"
cmake_here "$build" "$venv/bin/cmake"
uses "$work/b"
nothing_to_rebuild "cmake again from inside the build folder"

say "4. headers and library set by hand"
PDFium_ROOT=$work/a configure -DPDFium_INCLUDE_DIR=../h/include \
    -DPDFium_LIBRARY="$work/l/lib/$library"
builds_with "$work/h/include" "$work/l/lib"
PDFium_ROOT=$work/b configure
builds_with "$work/h/include" "$work/l/lib"
nothing_to_rebuild "another root with the headers and library set by hand"
if (cd "$work/w" && PDFium_ROOT=$work/a bash "$repo/scripts/cmake-configure.sh" "$build" \
        -DPDFium_INCLUDE_DIR="$work/gone/include") > "$work/configure.log" 2>&1; then
    fail "a PDFium_INCLUDE_DIR that does not exist configures"
fi
# CMake folds the message; read it as one line.
tr -s ' \n' '  ' < "$work/configure.log" \
    | grep -qF "PDFium_INCLUDE_DIR is set to $work/gone/include, which does not exist" \
    || { cat "$work/configure.log" >&2; fail "the error does not name the path"; }
PDFium_ROOT=$work/a configure -U PDFium_INCLUDE_DIR -U PDFium_LIBRARY
uses "$work/a"

say "5. the package build with a relative root"
(cd "$repo" && PDFium_ROOT=$(realpath -s --relative-to="$repo" "$work/b") \
    "$venv/bin/python" -m pip wheel -q --no-deps -w "$work/wheel" \
    -C build-dir="$work/build-py" -C cmake.define.CMAKE_EXPORT_COMPILE_COMMANDS=ON .) \
    > "$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; fail "the package does not build"; }
grep -qF -- "-isystem $work/b/include " "$work/build-py/compile_commands.json" \
    || fail "the package build does not take the headers of $work/b"
! grep -qF -- "$work/a/" "$work/build-py/compile_commands.json" \
    || fail "the package build names $work/a"
grep -qxF -- "PDFium_LIBRARY:FILEPATH=$work/b/lib/$library" "$work/build-py/CMakeCache.txt" \
    || fail "the package build does not link $work/b/lib/$library"
say "passed"
