#!/usr/bin/env bash
# Checks that a build folder follows PDFium_ROOT: configured again with another
# root (through -D, or through the environment alone), it compiles against that
# root's headers, links that root's library and runs with it through its
# RUNPATH; configured again with the same root, it rebuilds nothing. Two copies
# of the PDFium in use stand for two PDFium builds.
#
# Usage: scripts/check-pdfium-root.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

use_pdfium_root
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$PDFium_ROOT" "$work/a"
cp -a "$PDFium_ROOT" "$work/b"
build=$work/build
target=vellora_pdfium_lifetime_tests
exe=$build/tests/cpp/$target

fail() { echo "check-pdfium-root: FAILED: $*" >&2; exit 1; }

# uses ROOT OTHER: the build takes everything from ROOT and nothing from OTHER.
uses() {
    local root=$1 other=$2 runpath loaded
    "$venv/bin/cmake" --build "$build" --target "$target" > "$work/build.log" \
        || { cat "$work/build.log" >&2; fail "the build with $root does not build"; }
    grep -qF -- "$root/include" "$build/compile_commands.json" \
        || fail "no compile command takes the headers of $root"
    ! grep -qF -- "$other/" "$build/compile_commands.json" \
        || fail "a compile command still names $other"
    runpath=$(readelf -d "$exe" | grep -E 'R(UN)?PATH' || true)
    [[ $runpath == *"$root/lib"* && $runpath != *"$other"* ]] \
        || fail "the tests' run path is '$runpath', not $root/lib"
    # With the other copy out of the way, the tests can only run on this one.
    mv "$other" "$other.away"
    loaded=$(ldd "$exe" | awk '/pdfium/ {print $3}')
    [ "$loaded" = "$root/lib/libpdfiumlo.so" ] || [ "$loaded" = "$root/lib/libpdfium.so" ] \
        || fail "the tests load '$loaded', not the library of $root"
    (cd "$build" && "$venv/bin/ctest" -R 'make_fixtures|PdfiumLifetime' --output-on-failure \
        > "$work/ctest.log") || { cat "$work/ctest.log" >&2; fail "the tests fail on $root"; }
    mv "$other.away" "$other"
    echo "check-pdfium-root: $(basename "$root"): headers, library and run path from it"
}

nothing_to_rebuild() {
    "$venv/bin/ninja" -C "$build" -n "$target" | grep -q 'no work to do' \
        || fail "configuring again with the same root rebuilds something"
    echo "check-pdfium-root: the same root again: nothing to rebuild"
}

configure() { bash "$repo/scripts/cmake-configure.sh" "$build" "$@" > "$work/configure.log" \
    || { cat "$work/configure.log" >&2; fail "configure failed"; }; }

PDFium_ROOT=$work/a configure -DVELLORA_BUILD_BINDINGS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
uses "$work/a" "$work/b"
PDFium_ROOT=$work/b configure
uses "$work/b" "$work/a"
# Written another way, it is still the same root.
PDFium_ROOT=$work/b/ configure
nothing_to_rebuild
# The environment alone, once the cache no longer holds a root.
PDFium_ROOT=$work/a "$venv/bin/cmake" -U PDFium_ROOT "$build" > "$work/configure.log" \
    || { cat "$work/configure.log" >&2; fail "configure failed"; }
uses "$work/a" "$work/b"
echo "check-pdfium-root: passed"
