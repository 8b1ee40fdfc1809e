#!/usr/bin/env bash
# Checks that a build folder builds against the PDFium it is told to use.
# Four copies of the PDFium in use stand for four PDFium builds: roots a and b,
# and a split layout with the headers under h and the library under l. After
# each configure below, the build's compile commands must take the headers
# named and name no other copy, its run path must hold the library named and no
# other copy, and the tests must load that library and pass with every copy
# that does not hold it moved away (in the split layout, the headers too).
#
#   1. Configured again with another root, through -D or through the
#      environment alone, the folder takes that root; with the same root
#      written another way, it rebuilds nothing.
#   2. A -D root wins over the environment's in an existing folder, as in a
#      fresh one.
#   3. A relative root, given to the shared configure step in the environment
#      or to cmake with -D, is taken from the directory the command runs from;
#      cmake run again from inside the build folder keeps it and rebuilds
#      nothing. So is one exported in the environment for plain cmake, and
#      ninja's own re-run of cmake after a listfile changed keeps it too and
#      rebuilds nothing.
#   4. Headers and library set with -DPDFium_INCLUDE_DIR and -DPDFium_LIBRARY
#      are kept wherever they lie, whatever the root (nothing rebuilt); a set
#      header or library path that does not exist stops the configure with
#      this module's own error, which names it.
#   5. The package build (pip) with a relative root compiles with its headers.
#   6. A script (scripts/test.sh, on a copy of this tree) given a relative root
#      in another folder: its CMake build and its pip build both take that
#      root, and its tests pass.
#
# Relative roots are given from $work/w. Taken from the build folder or from a
# checkout ($work/tree/...), the same text names a folder that does not exist.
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
mkdir -p "$work/h" "$work/l/lib" "$work/w" "$work/tree"
cp -a "$PDFium_ROOT/include" "$work/h/include"
cp -a "$PDFium_ROOT/lib/$library" "$work/l/lib/"
copies=("$work/a" "$work/b" "$work/h" "$work/l")
build=$work/tree/build
target=vellora_pdfium_lifetime_tests
exe=$build/tests/cpp/$target

fail() { echo "check-pdfium-root: FAILED: $*" >&2; exit 1; }
say() { echo "check-pdfium-root: $*"; }

# holding PATH: the copy that PATH lies in, if any.
holding() {
    local copy
    for copy in "${copies[@]}"; do
        if [[ $1 == "$copy"/* ]]; then echo "$copy"; fi
    done
}

# takes_headers COMPILE_COMMANDS HEADERS: the compile commands take HEADERS and
# name no other copy.
takes_headers() {
    local commands=$1 headers=$2 copy
    grep -qF -- "-isystem $headers " "$commands" \
        || fail "no compile command in $commands takes the headers in $headers"
    for copy in "${copies[@]}"; do
        [ "$copy" != "$(holding "$headers")" ] || continue
        ! grep -qF -- "$copy/" "$commands" || fail "a compile command in $commands names $copy"
    done
}

# builds_with HEADERS LIBDIR: the build compiles with HEADERS, links and runs
# the library in LIBDIR, and names no other copy.
builds_with() {
    local headers=$1 libdir=$2 copy runpath loaded away=()
    "$venv/bin/cmake" --build "$build" --target "$target" > "$work/build.log" \
        || { cat "$work/build.log" >&2; fail "the build with $headers and $libdir does not build"; }
    takes_headers "$build/compile_commands.json" "$headers"
    runpath=$(readelf -d "$exe" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]$/\2/p')
    [[ ":$runpath:" == *":$libdir:"* ]] || fail "the tests' run path is '$runpath', not $libdir"
    for copy in "${copies[@]}"; do
        [ "$copy" != "$(holding "$libdir/")" ] || continue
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

# Asked before the build that builds_with makes, which would leave nothing to do.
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

# refused NAME PATH ARGS: the shared configure step with ARGS fails, and its
# first error is this module's own, naming PATH as the value of NAME; a
# configure that fails for another reason does not pass.
refused() {
    local name=$1 path=$2 folded
    shift 2
    if (cd "$work/w" && bash "$repo/scripts/cmake-configure.sh" "$build" "$@") \
        > "$work/configure.log" 2>&1; then
        fail "a $name that does not exist configures"
    fi
    # CMake folds the message; read it as one line, without its line number.
    folded=$(tr -s ' \n' '  ' < "$work/configure.log" | sed 's/FindPDFium\.cmake:[0-9]* /FindPDFium.cmake /')
    [[ ${folded#*CMake Error} == " at cmake/FindPDFium.cmake (message): $name is set to $path, which does not exist."* ]] \
        || { cat "$work/configure.log" >&2; fail "the configure does not stop with FindPDFium's error naming $path"; }
}

say "1. another root, the same root"
PDFium_ROOT=$work/a configure -DVELLORA_BUILD_BINDINGS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
uses "$work/a"
PDFium_ROOT=$work/b configure
uses "$work/b"
PDFium_ROOT=$work/b/ configure
nothing_to_rebuild "configuring again with the same root"
uses "$work/b"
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
nothing_to_rebuild "cmake again from inside the build folder"
uses "$work/b"
# Exported for plain cmake: the environment is read again by every run, and
# ninja's own re-run starts inside the build folder.
cmake_here "$work/w" env PDFium_ROOT=../a "$venv/bin/cmake" -U PDFium_ROOT
uses "$work/a"
touch "$repo/CMakeLists.txt"
(cd "$work/w" && PDFium_ROOT=../a "$venv/bin/ninja" -C "$build" "$target") > "$work/ninja.log" 2>&1 \
    || { cat "$work/ninja.log" >&2; fail "ninja's re-run of cmake fails with a relative root in the environment"; }
grep -q 'Re-running CMake' "$work/ninja.log" || fail "ninja did not re-run cmake"
! grep -qE 'Building|Linking' "$work/ninja.log" \
    || { cat "$work/ninja.log" >&2; fail "ninja's re-run of cmake rebuilt something"; }
uses "$work/a"

say "4. headers and library set by hand"
PDFium_ROOT=$work/a configure -DPDFium_INCLUDE_DIR=../h/include \
    -DPDFium_LIBRARY="$work/l/lib/$library"
builds_with "$work/h/include" "$work/l/lib"
PDFium_ROOT=$work/b configure
nothing_to_rebuild "another root with the headers and library set by hand"
builds_with "$work/h/include" "$work/l/lib"
PDFium_ROOT=$work/a refused PDFium_INCLUDE_DIR "$work/gone/include" \
    -DPDFium_INCLUDE_DIR="$work/gone/include" -DPDFium_LIBRARY="$work/l/lib/$library"
PDFium_ROOT=$work/a refused PDFium_LIBRARY "$work/gone/lib/$library" \
    -DPDFium_INCLUDE_DIR="$work/h/include" -DPDFium_LIBRARY="$work/gone/lib/$library"
PDFium_ROOT=$work/a configure -U PDFium_INCLUDE_DIR -U PDFium_LIBRARY
uses "$work/a"

say "5. the package build with a relative root"
(cd "$repo" && PDFium_ROOT=$(realpath -s --relative-to="$repo" "$work/b") \
    "$venv/bin/python" -m pip wheel -q --no-deps -w "$work/wheel" \
    -C build-dir="$work/build-py" -C cmake.define.CMAKE_EXPORT_COMPILE_COMMANDS=ON .) \
    > "$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; fail "the package does not build"; }
takes_headers "$work/build-py/compile_commands.json" "$work/b/include"
grep -qxF -- "PDFium_LIBRARY:FILEPATH=$work/b/lib/$library" "$work/build-py/CMakeCache.txt" \
    || fail "the package build does not link $work/b/lib/$library"

say "6. a script given a relative root in another folder"
# A copy of this tree with a venv of its own, so that the script's pip build
# installs there and nowhere else; pip builds the package inside the copy.
copy=$work/tree/repo
mkdir -p "$copy"
tree_tar | tar -C "$copy" -xf - || fail "this tree does not copy"
"$venv/bin/python" -m venv "$copy/.venv"
"$copy/.venv/bin/python" -m pip install -q -r "$copy/requirements-dev.txt" > "$work/pip.log" 2>&1 \
    || { cat "$work/pip.log" >&2; fail "the copy's venv does not install"; }
(cd "$work/w" && PDFium_ROOT=../b CMAKE_EXPORT_COMPILE_COMMANDS=ON \
    bash "$copy/scripts/test.sh" -q -p no:cacheprovider tests/python/test_document.py) \
    > "$work/script.log" 2>&1 || { cat "$work/script.log" >&2; fail "scripts/test.sh fails with a relative root"; }
for cache in "$copy/build/CMakeCache.txt" "$copy"/build-py/*/CMakeCache.txt; do
    takes_headers "$(dirname "$cache")/compile_commands.json" "$work/b/include"
    grep -qxF -- "PDFium_LIBRARY:FILEPATH=$work/b/lib/$library" "$cache" \
        || fail "the build in $(dirname "$cache") does not link $work/b/lib/$library"
done
say "passed"
