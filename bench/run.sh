#!/usr/bin/env bash
# Render benchmarks in one command, after scripts/setup.sh: builds the C++
# benchmark in its own build directory, makes the benchmark venv (vellora from
# this checkout, built Release, plus pypdfium2 and Pillow where they install),
# generates the sample PDF, runs the C++ and Python benchmarks, prints one
# table and writes build-bench/bench.json. A missed target never fails it.
#
# Usage: bash bench/run.sh [Google Benchmark flags, e.g. --benchmark_filter=dpi:300]
# Environment: VELLORA_BENCH_BUILD (build dir, default build-bench),
#   VELLORA_BENCH_VENV (default .venv-bench), VELLORA_BENCH_REPETITIONS (default 5),
#   VELLORA_BENCH_MIN_TIME (seconds per repetition, default 0.5),
#   VELLORA_BENCH_PAGE (page index, default 0).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

build=${VELLORA_BENCH_BUILD:-$repo/build-bench}
bench_venv=${VELLORA_BENCH_VENV:-$repo/.venv-bench}
reps=${VELLORA_BENCH_REPETITIONS:-5}
min_time=${VELLORA_BENCH_MIN_TIME:-0.5}
page=${VELLORA_BENCH_PAGE:-0}
say() { echo "bench: $*" >&2; }
# The module and the benchmark are small: a few build jobs are plenty.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}

pick() {  # the set-up venv's tool, else the PATH's
    if [ -x "$venv/bin/$1" ]; then echo "$venv/bin/$1"; else command -v "$1"; fi
}
cmake=$(pick cmake)

use_pdfium_root
pdfium_build=$(cat "$PDFium_ROOT/PDFIUM_BUILD" 2>/dev/null || echo unknown)

mkdir -p "$build"
say "building render_bench in $build (Release)"
bash "$repo/scripts/cmake-configure.sh" "$build" \
    -DCMAKE_BUILD_TYPE=Release -DVELLORA_BUILD_BENCHMARKS=ON \
    -DVELLORA_BUILD_TESTS=OFF -DVELLORA_BUILD_BINDINGS=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; exit 1; }
"$cmake" --build "$build" --target render_bench -j8 >"$build/build.log" 2>&1 \
    || { cat "$build/build.log" >&2; exit 1; }
bench=$build/bench/render_bench

# The benchmark's own venv, so that nothing here changes the set-up venv.
if [ ! -x "$bench_venv/bin/python" ]; then
    say "making $bench_venv"
    need_python312
    "$python312" -m venv "$bench_venv"
    "$bench_venv/bin/python" -m pip install -q --upgrade pip
fi
python=$bench_venv/bin/python
for peer in pillow pypdfium2; do
    "$python" -m pip install -q "$peer" >"$build/pip-$peer.log" 2>&1 \
        || say "$peer did not install (see $build/pip-$peer.log); going on without it"
done
say "installing vellora from $repo into $bench_venv (Release, build dir $build/py)"
"$python" -m pip install -q --force-reinstall --no-deps "$repo" \
    -C build-dir="$build/py" -C cmake.build-type=Release >"$build/pip-vellora.log" 2>&1 \
    || say "vellora did not install (see $build/pip-vellora.log)"

pdf=$build/bench.pdf
say "making $pdf"
"$python" "$repo/bench/make_bench_pdf.py" "$pdf"

say "C++ timings: $reps repetitions, in turns (console output in $build/cpp.txt)"
"$bench" --pdf="$pdf" --page="$page" --pdfium-build="$pdfium_build" \
    --benchmark_repetitions="$reps" --benchmark_min_time="$min_time" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$build/cpp.json" --benchmark_out_format=json "$@" >"$build/cpp.txt" 2>&1 \
    || { cat "$build/cpp.txt" >&2; exit 1; }

say "C++ memory of one render at 300 dpi (a fresh process each)"
: >"$build/cpp_memory.jsonl"
for mode in pdfium limit engine; do
    for warm in "" --warm; do
        "$bench" --pdf="$pdf" --page="$page" --memory="$mode" --dpi=300 $warm >>"$build/cpp_memory.jsonl"
    done
done

rm -f "$build/python.json"
if "$python" -c "import vellora" 2>/dev/null; then
    say "Python timings through vellora"
    "$python" "$repo/bench/bench.py" python --pdf "$pdf" --page "$page" --render-bench "$bench" \
        --repetitions "$reps" --min-time "$min_time" --out "$build/python.json" \
        || say "Python benchmark failed; C++ figures only"
else
    say "vellora is not importable with $python; C++ figures only"
fi

"$python" "$repo/bench/bench.py" report --build "$build" --pdfium-build "$pdfium_build" \
    --out "$build/bench.json"
