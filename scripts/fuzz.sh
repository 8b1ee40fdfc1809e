#!/usr/bin/env bash
# Fuzzes the engine with libFuzzer (clang, ASan + UBSan + leak checks) for a
# bounded time, seeded with the fixture PDFs, the committed regressions and any
# seeds given.
#
# Usage: scripts/fuzz.sh [seconds] [seed file or directory ...]
#        (seconds: default 60, or $VELLORA_FUZZ_SECONDS)
#
# Fails on any crash, leak, hang, memory blow-up or sanitizer report whose
# innermost frames are in our code. One whose innermost frames (for memory: the
# allocating frames) lie inside PDFium or the libraries it uses is a fault of
# the dependency: its input is kept under build-fuzz/dependency-faults/ (never
# in the committed corpus, so CI does not replay it), taken out of this run's
# seeds and corpus, and the run goes on. After the build, the run ends within
# its seconds plus two minutes (grace, below); when a watchdog has to stop
# libFuzzer, nobody can tell whose fault it was and the run fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
    echo "usage: $0 [seconds] [seed file or directory ...]" >&2
    exit 2
}
seconds=${1:-${VELLORA_FUZZ_SECONDS:-60}}
[[ $seconds =~ ^[0-9]+$ ]] || usage
[ $# -eq 0 ] || shift
extra_seeds=("$@")
for seed in "${extra_seeds[@]}"; do
    [ -e "$seed" ] || { echo "fuzz: no seed file or directory $seed" >&2; usage; }
done
build=$repo/build-fuzz
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# Memory. libFuzzer's own RSS limit is off: before it writes the input it
# prints a memory profile, which under ASan walks every live block for many
# minutes. ASan's background thread stops a round past memory_mb instead, and
# libFuzzer still writes the input. That report names no allocation, and ASan's
# soft limit, which would, leaves no input (libFuzzer's death callback
# allocates and dies in it again), so the input is replayed alone under the
# soft limit at replay_mb: the first allocation past it dies with its stack.
# One malloc of malloc_mb or more libFuzzer reports at the call, with its stack.
memory_mb=2048
replay_mb=1024
malloc_mb=1024
unit_timeout=20
# Time. A round's watchdog fires round_grace after its share of the time and a
# replay's after replay_limit, each killing 10 s later; with those, the run
# ends within grace of its deadline.
round_grace=50
replay_limit=45
grace=120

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
# Copies, so that taking a faulting input out of the seeds never touches the
# committed folder or the caller's. Names beginning with a dot are not inputs.
copy_seeds() {
    local prefix=$1 from=$2 file n=0
    while IFS= read -r -d '' file; do
        n=$(( n + 1 ))
        cp -- "$file" "$seeds/$prefix-$n-$(basename -- "$file")"
    done < <(find "$from" -type f ! -name '.*' -print0 | sort -z)
}
copy_seeds regression "$repo/fuzz/regressions"
i=0
for seed in "${extra_seeds[@]}"; do
    i=$(( i + 1 ))
    copy_seeds "extra$i" "$seed"
done

asan_options="detect_leaks=1:halt_on_error=1:abort_on_error=0:\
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
            if (frame ~ /libpdfium(lo)?\.so|libopenjp2|liblcms2|libjpeg|libfreetype|libicu|libabsl|libz\.so/) owner = "pdfium"; else owner = "ours"
            exit
        }
        END { print owner == "" ? "unknown" : owner }
    ' "$log"
}

# Runs "$@" (a libFuzzer command) with its output in $log, stopped by a
# watchdog after $limit seconds and killed 10 seconds later: a libFuzzer busy
# with a report may never act on SIGTERM. Sets status.
bounded() {
    local limit=$1 log=$2
    shift 2
    set +e
    # --foreground: libFuzzer stays in our process group, so ^C reaches it.
    timeout --foreground -k 10 "$limit" "$@" >"$log" 2>&1
    status=$?
    set -e
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        tail -n 20 "$log" >&2
        echo "fuzz: libFuzzer did not stop within ${limit}s and was killed (status $status);" \
             "nobody can tell whose fault that was (report: $log)" >&2
        exit 1
    fi
}

deadline=$(( $(date +%s) + seconds ))
echo "fuzz: fuzzing from $(date +%s) for ${seconds}s (ends by ${grace}s after that)"
round=0
ours=0
while :; do
    left=$(( deadline - $(date +%s) ))
    [ "$left" -gt 0 ] || break
    round=$(( round + 1 ))
    log=$work/round-$round.log
    # stdout (the engine's log records) is closed; the reports go to stderr.
    # PDFium is not instrumented, so coverage sees only our code: -keep_seed keeps
    # every fixture as a parent of mutations even when it adds none.
    ASAN_OPTIONS="$asan_options:hard_rss_limit_mb=$memory_mb" \
        bounded $(( left + round_grace )) "$log" \
        "$fuzzer" -max_total_time="$left" -timeout="$unit_timeout" -rss_limit_mb=0 \
        -malloc_limit_mb="$malloc_mb" -close_fd_mask=1 \
        -dict="$repo/fuzz/pdf.dict" -keep_seed=1 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$seeds"
    tail -n 3 "$log"
    [ "$status" -ne 0 ] || break
    input=$(ls -t "$artifacts" 2>/dev/null | head -n 1)
    if [ -z "$input" ]; then
        echo "fuzzer failed without an artifact (status $status):" >&2
        tail -n 60 "$log" >&2
        exit 1
    fi
    # The report is kept with the input; the frames of $stack decide whose it is.
    report=$log
    stack=$log
    if grep -q 'AddressSanitizer: hard rss limit exhausted' "$log"; then
        stack=$work/round-$round.replay.log
        ASAN_OPTIONS="$asan_options:soft_rss_limit_mb=$replay_mb" \
            bounded "$replay_limit" "$stack" \
            "$fuzzer" -timeout="$unit_timeout" -rss_limit_mb=0 -malloc_limit_mb="$malloc_mb" \
            -close_fd_mask=1 "$artifacts/$input"
        report=$work/round-$round.both.log
        cat "$log" "$stack" >"$report"
        if [ "$status" -eq 0 ]; then
            cp "$report" "$artifacts/$input.log"
            echo "fuzz: the process went past ${memory_mb} MB on $artifacts/$input, which alone" \
                 "stays under ${replay_mb} MB; nobody can tell whose memory that was" \
                 "(report: $artifacts/$input.log)" >&2
            exit 1
        fi
    fi
    if grep -qiE '^==[0-9]+==(WARNING|ERROR):.*symbolizer' "$report"; then
        echo "fuzz: the symbolizer failed on the report, so its frames cannot be told apart: $report" >&2
        exit 1
    fi
    owner=$(classify "$stack")
    # Each report from its first line to its summary, without the memory map.
    awk '/ERROR|runtime error|rss limit exhausted/ { on = 1 } on && !/^\t0x/ { print }
         /^SUMMARY/ { on = 0 }' "$report" | head -n 80
    if [ "$owner" = pdfium ]; then
        # Not ours to fix, and not replayed in CI. The loop starts again without
        # it: libFuzzer would run a seed or corpus file with these bytes first.
        mv "$artifacts/$input" "$faults/"
        cp "$report" "$faults/$input.log"
        size=$(stat -c %s "$faults/$input")
        find "$seeds" "$corpus" -type f -size "${size}c" \
            -exec cmp -s "$faults/$input" {} \; -delete
        echo "dependency fault inside PDFium: $faults/$input (report: $faults/$input.log)"
    else
        ours=$(( ours + 1 ))
        cp "$report" "$artifacts/$input.log"
        # With no frame to decide, it is not shown to be PDFium's: ours too.
        why=""
        [ "$owner" = ours ] || why=" (no frame of the report decides)"
        echo "FAULT in our code$why: $artifacts/$input (report: $artifacts/$input.log)" >&2
        break
    fi
done
echo "fuzz: fuzzing ended at $(date +%s)"

if [ "$ours" -ne 0 ]; then
    echo "fuzz: a fault in our code was found; add the input to fuzz/regressions/ once mended" >&2
    exit 1
fi
faults_found=$(find "$faults" -type f ! -name '*.log' | wc -l)
echo "fuzz: ${seconds}s, $round round(s), no fault in our code; $faults_found dependency fault input(s) in $faults"
