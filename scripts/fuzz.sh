#!/usr/bin/env bash
# Fuzzes the engine with libFuzzer (clang, ASan + UBSan + leak checks) for a
# bounded time, seeded with the fixture PDFs and the committed regressions.
#
# Usage: scripts/fuzz.sh [seconds]   (default 60, or $VELLORA_FUZZ_SECONDS)
#
# Fails on any crash, leak, hang or sanitizer report whose innermost frames are
# in our code. A report whose innermost frames lie wholly inside PDFium is a
# fault of the dependency: its input is kept under build-fuzz/dependency-faults/
# (never in the committed corpus, so CI does not replay it) and the run goes on.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=${1:-${VELLORA_FUZZ_SECONDS:-60}}
build=$repo/build-fuzz
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# The newest clang with a libFuzzer runtime; clang 14 lacks C++23's <expected>.
clang=""
for v in 21 20 19 18 17 16; do
    if command -v "clang++-$v" >/dev/null &&
       [ -n "$(compgen -G "/usr/lib/llvm-$v/lib/clang/*/lib/*/libclang_rt.fuzzer*.a")" ]; then
        clang=$v
        break
    fi
done
[ -n "$clang" ] || { echo "no clang (16 or newer) with libFuzzer; run scripts/setup.sh" >&2; exit 1; }
# Debian's runtime looks only for its own version's symbolizer. Without names
# the allocator, interceptor and libFuzzer frames cannot be told from ours.
symbolizer=/usr/lib/llvm-$clang/bin/llvm-symbolizer
[ -x "$symbolizer" ] || { echo "no $symbolizer (package llvm-$clang); run scripts/setup.sh" >&2; exit 1; }

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
bash "$repo/scripts/cmake-configure.sh" "$build" \
    -DCMAKE_C_COMPILER="clang-$clang" -DCMAKE_CXX_COMPILER="clang++-$clang" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DVELLORA_BUILD_BINDINGS=OFF -DVELLORA_BUILD_TESTS=OFF -DVELLORA_BUILD_FUZZERS=ON
"$venv/bin/cmake" --build "$build" -j "$jobs" --target vellora_engine_fuzzer vellora_fuzz_replay

fuzzer=$build/fuzz/vellora_engine_fuzzer
work=$build/run
seeds=$work/seeds
corpus=$work/corpus
artifacts=$work/artifacts
faults=$build/dependency-faults
rm -rf "$work"
mkdir -p "$seeds" "$corpus" "$artifacts" "$faults"
"$venv/bin/python" "$repo/tests/fixtures/make_fixtures.py" "$seeds" >/dev/null

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:\
detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:\
malloc_context_size=40:symbolize=1:external_symbolizer_path=$symbolizer"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1:\
external_symbolizer_path=$symbolizer"

# "ours", "pdfium" or "unknown": who owns the innermost frames of the report in
# $1. Frames of the sanitizer runtime, libFuzzer, libc and the C++ runtime are
# skipped; the first frame left decides. UBSan reports come only from our
# instrumented code.
classify() {
    local log=$1
    if grep -q 'runtime error:' "$log"; then
        echo ours
        return
    fi
    awk '
        /^ +#[0-9]+ 0x/ {
            frame = $0
            if (frame ~ /libclang_rt|compiler-rt|sanitizer_common|\/asan\/|\/lsan\/|\/ubsan\/|\/fuzzer\/|libc\.so|libc-|libstdc\+\+|libgcc_s|libm\.so|ld-linux/) next
            if (frame ~ / in (___?interceptor_|__asan|__lsan|__ubsan|__sanitizer|__interception|fuzzer::|operator new|operator delete|malloc|calloc|realloc|free|mem(cpy|move|set|cmp)|str(len|nlen|cpy|ncpy|cmp|ncmp|chr|dup)|__libc_|__GI_|raise|abort)/) next
            if (frame ~ /libpdfiumlo\.so|libopenjp2|liblcms2|libjpeg|libfreetype|libicu|libabsl|libz\.so/) owner = "pdfium"; else owner = "ours"
            exit
        }
        END { print owner == "" ? "unknown" : owner }
    ' "$log"
}

deadline=$(( $(date +%s) + seconds ))
round=0
ours=0
while :; do
    left=$(( deadline - $(date +%s) ))
    [ "$left" -gt 0 ] || break
    round=$(( round + 1 ))
    log=$work/round-$round.log
    set +e
    # stdout (the engine's log records) is closed; the reports go to stderr.
    # PDFium is not instrumented, so coverage sees only our code: -keep_seed keeps
    # every fixture as a parent of mutations even when it adds none.
    "$fuzzer" -max_total_time="$left" -timeout=20 -rss_limit_mb=3072 -close_fd_mask=1 \
        -dict="$repo/fuzz/pdf.dict" -keep_seed=1 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$seeds" "$repo/fuzz/regressions" >"$log" 2>&1
    status=$?
    set -e
    tail -n 3 "$log"
    [ "$status" -ne 0 ] || break
    input=$(ls -t "$artifacts" 2>/dev/null | head -n 1)
    if [ -z "$input" ]; then
        echo "fuzzer failed without an artifact (status $status):" >&2
        tail -n 60 "$log" >&2
        exit 1
    fi
    if grep -qiE '^==[0-9]+==(WARNING|ERROR):.*symbolizer' "$log"; then
        echo "fuzz: the symbolizer failed on the report, so its frames cannot be told apart: $log" >&2
        exit 1
    fi
    owner=$(classify "$log")
    sed -n '/^==[0-9]*==ERROR\|runtime error\|^SUMMARY\|ERROR: libFuzzer/,/^$/p' "$log" | head -n 80
    if [ "$owner" = pdfium ]; then
        # Not ours to fix, and not replayed in CI; the loop starts again.
        mv "$artifacts/$input" "$faults/"
        cp "$log" "$faults/$input.log"
        echo "dependency fault inside PDFium: $faults/$input (report: $faults/$input.log)"
    else
        ours=$(( ours + 1 ))
        cp "$log" "$artifacts/$input.log"
        # With no frame to decide, it is not shown to be PDFium's: ours too.
        why=""
        [ "$owner" = ours ] || why=" (no frame of the report decides)"
        echo "FAULT in our code$why: $artifacts/$input (report: $artifacts/$input.log)" >&2
        break
    fi
done

if [ "$ours" -ne 0 ]; then
    echo "fuzz: a fault in our code was found; add the input to fuzz/regressions/ once mended" >&2
    exit 1
fi
faults_found=$(find "$faults" -type f ! -name '*.log' | wc -l)
echo "fuzz: ${seconds}s, $round round(s), no fault in our code; $faults_found dependency fault input(s) in $faults"
