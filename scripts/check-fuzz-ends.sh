#!/usr/bin/env bash
# CI's fuzz step: scripts/fuzz.sh with a seed on which some PDFium builds expand
# form XObjects without bound (forms_loop.pdf, see tests/fixtures/make_fixtures.py).
# Fails unless fuzz.sh exits 0 and its run after the build ends within the
# seconds plus its two minutes of grace. Where this PDFium expands the seed
# without bound, the seed must also be kept with its report in
# build-fuzz/dependency-faults/, once: not run again after that; where it
# loads the seed, the seed must not be kept.
#
# Usage: scripts/check-fuzz-ends.sh [seconds]   (default 60)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds]" >&2; exit 2; }
grace=120
faults=$repo/build-fuzz/dependency-faults
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$venv/bin/python" "$repo/tests/fixtures/make_fixtures.py" --forms-loop "$tmp/seeds"
seed=$tmp/seeds/forms_loop.pdf

# The kept inputs with the seed's bytes, one a line.
copies_of_seed() {
    [ ! -d "$faults" ] || find "$faults" -type f ! -name '*.log' -exec cmp -s "$seed" {} \; -print
}

# A copy left by an earlier run must not pass for this one's.
while IFS= read -r kept; do
    rm -f -- "$kept" "$kept.log"
done < <(copies_of_seed)

# The build first, so that the timed run below is the fuzzing (and a no-op build).
bash "$repo/scripts/fuzz.sh" 0 >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; exit 1; }

# PDFium builds differ here (5058 expands the forms until memory runs out, 8073
# stops), so the seed alone first gives this build's own answer, which the run
# must agree with.
set +e
ASAN_OPTIONS="detect_leaks=0:soft_rss_limit_mb=1024" timeout -k 10 60 \
    "$repo/build-fuzz/fuzz/vellora_fuzz_replay" "$seed" >"$tmp/replay.log" 2>&1
replay=$?
set -e
if [ "$replay" -eq 0 ]; then
    expands=false
    echo "check-fuzz-ends: this PDFium loads forms_loop.pdf within 1 GB: no dependency fault"
elif grep -q 'specified RSS limit exceeded' "$tmp/replay.log"; then
    expands=true
    echo "check-fuzz-ends: this PDFium expands forms_loop.pdf past 1 GB: a dependency fault"
else
    tail -n 40 "$tmp/replay.log" >&2
    echo "check-fuzz-ends: forms_loop.pdf alone neither loads nor runs out of memory (status $replay)" >&2
    exit 1
fi

# A backstop should fuzz.sh itself hang: timeout leads a process group of its
# own, and what is left of that group once it returns is killed with it.
start=$SECONDS
timeout -k 10 $(( seconds + grace + 30 )) bash "$repo/scripts/fuzz.sh" "$seconds" "$tmp/seeds" \
    >"$tmp/fuzz.log" 2>&1 &
watchdog=$!
trap 'kill -KILL -- "-$watchdog" 2>/dev/null || true; rm -rf "$tmp"' EXIT
status=0
wait "$watchdog" || status=$?
kill -KILL -- "-$watchdog" 2>/dev/null || true
elapsed=$(( SECONDS - start ))
cat "$tmp/fuzz.log"
echo "check-fuzz-ends: fuzz.sh ${seconds}s took ${elapsed}s after the build, status $status"

failed=0
if [ "$status" -ne 0 ]; then
    echo "check-fuzz-ends: fuzz.sh failed (status $status)" >&2
    failed=1
fi
if [ "$elapsed" -gt $(( seconds + grace )) ]; then
    echo "check-fuzz-ends: fuzz.sh ran ${elapsed}s, more than ${seconds}s + ${grace}s" >&2
    failed=1
fi
kept=""
while IFS= read -r file; do
    if [ -s "$file.log" ]; then kept=$file; fi
done < <(copies_of_seed)
# libFuzzer names an input by its SHA-1: once kept, the seed is not run again.
hits=$(grep -c "^dependency fault inside PDFium: .*-$(sha1sum <"$seed" | cut -c1-40) " \
       "$tmp/fuzz.log" || true)
if $expands; then
    if [ -z "$kept" ]; then
        echo "check-fuzz-ends: $faults holds no copy of forms_loop.pdf with its report" >&2
        failed=1
    else
        echo "check-fuzz-ends: kept as a dependency fault: $kept"
    fi
    if [ "$hits" -ne 1 ]; then
        echo "check-fuzz-ends: forms_loop.pdf was a dependency fault $hits times, not once" >&2
        failed=1
    fi
elif [ -n "$kept" ] || [ "$hits" -ne 0 ]; then
    echo "check-fuzz-ends: forms_loop.pdf, which this PDFium loads, was kept as a dependency fault" >&2
    failed=1
fi
exit "$failed"
