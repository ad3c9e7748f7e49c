#!/usr/bin/env bash
# All 124 frames of a container of about 2 MiB (render_process_bench.sh's)
# rendered from Python through the vask module, one render() a frame,
# against the same renders in C++ (render_bench's RenderContainerFrames: the
# viewer's draw of each frame into one canvas) and against 124 `vask render`
# processes, in one run on the same machine: each round times all three,
# and gives Python / C++ and Python / processes; then min/median/max.
# Output goes to tmpfs (/dev/shm), so a process's write is not the disk's.
#
#   bench/python_render_bench.sh [BUILD]    (default: build-perf, the Release
#   build the README makes; it needs the module, render_bench and vask)
# Needs hyperfine, and the system's python3 with numpy.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
build=$(cd "${1:-$here/build-perf}" && pwd)
bench_vask "$build/tools/vask/vask"
bench_need_hyperfine
python=${VASK_PYTHON:-/usr/bin/python3}
ls "$build"/python/vask.*.so >/dev/null 2>&1 || { echo "no Python module in $build/python" >&2; exit 2; }
[ -x "$build/bench/render_bench" ] || { echo "no render_bench in $build/bench" >&2; exit 2; }
rounds=${ROUNDS:-5}

bench_workdir /dev/shm
bench_noisy_bands "$work/big.spr"
flags=$(grep -m1 '^flags' /proc/cpuinfo)
isas=
for f in avx2 avx512f avx512bw avx512vbmi; do
  [[ " $flags " == *" $f "* ]] && isas+="${isas:+ }$f"
done
echo "container: $(stat -c %s "$work/big.spr") bytes, 124 frames of 800x600; processor: ${isas:-no AVX2}"

for r in $(seq "$rounds"); do
  # The best of five repetitions, as for Python's the best of its loops:
  # what the work costs when the machine's neighbours leave it alone.
  cpp=$(VASK_BENCH_CONTAINER="$work/big.spr" "$build/bench/render_bench" --benchmark_filter=BM_RenderContainerFrames \
          --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
        python3 -c 'import json, sys; print(min(b["real_time"] for b in json.load(sys.stdin)["benchmarks"] if b["name"].endswith("_min")))')
  py=$(PYTHONPATH="$build/python" "$python" - "$work/big.spr" <<'PY'
import sys, time
import vask
c = vask.open(sys.argv[1])
for f in c.frames:
    picture = f.render()
times = []
for _ in range(30):
    t0 = time.perf_counter()
    for f in c.frames:
        picture = f.render()
    times.append(time.perf_counter() - t0)
print("%.1f" % (min(times) * 1e6))
PY
)
  hyperfine -N -w 5 -r 40 --export-json "$work/p.json" \
    "$vask render $work/big.spr --frame 62 -o $work/out.bmp" >/dev/null 2>&1
  processes=$(python3 -c 'import json, sys; print("%.1f" % (124e6 * json.load(open(sys.argv[1]))["results"][0]["mean"]))' "$work/p.json")
  echo "$r $(awk -v p="$py" -v c="$cpp" -v q="$processes" 'BEGIN { printf "%.3f %.4f %.1f %.1f %.1f", p / c, p / q, p, c, q }')" >>"$work/rounds.txt"
  tail -1 "$work/rounds.txt" | awk '{printf "round %s: Python/C++ %s, Python/processes %s (us for 124 frames: Python %s, C++ %s, processes %s)\n", $1, $2, $3, $4, $5, $6}'
done
bench_summary "$work/rounds.txt" 2 "Python / C++ (goal <= 1.3):" 40
bench_summary "$work/rounds.txt" 3 "Python / 124 processes (goal <= 0.05):" 40
