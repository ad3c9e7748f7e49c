#!/usr/bin/env bash
# `vask import` of 49 pictures of 800x600 into a container of 49 frames that
# grows to about 2 MiB, in both forms (49 --frame N IMAGE pairs, and --from
# a folder of the names export gives), timed as a whole process against the
# least any import must do: read the 49 pictures and write the container
# with fsync (`cat` and `dd conv=fsync`), side by side in one hyperfine run.
# Then the
# peak memory (maximum resident set) of the import of all 49 pictures
# against the import of one. Several rounds; min/median/max of the ratios.
# Files live on tmpfs (/dev/shm) unless BENCH_DIR names another folder.
#
# Measured on the shared build machine (AMD EPYC, AVX2 and AVX-512
# F/BW/VBMI; other builds running), 5 rounds, min/median/max: import /
# baseline 1.87/2.24/2.40 wall, 2.09/2.32/2.42 processor time (50-52 ms
# against 21-28 ms); --from 1.70/2.04/2.27 wall, 1.93/2.20/2.29 processor
# time; peak memory 49 / 1 1.00/1.00/1.01. Before the report was computed
# from the runs: 5.06-5.35 wall (2 rounds).
#
#   bench/import_bench.sh [path/to/vask]   (default: build-release/tools/vask/vask)
# Needs hyperfine (Debian: apt-get install hyperfine) and python3.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
bench_vask "${1:-$here/build-release/tools/vask/vask}"
bench_need_hyperfine
rounds=${ROUNDS:-5}

bench_workdir "${BENCH_DIR:-/dev/shm}"

# The container: 49 frames of 800x600, each 20 rows of 300 pixels. The
# pictures: 24-bit BMPs on the key colour (black, transparent), each with
# 40 rows of 500 opaque pixels of noise, so the 49 new frames fill about
# 1.97 MB of the 2 MiB a container may hold.
python3 - "$work" <<'PY'
import os, random, sys
from containers import bmp, spr
work = sys.argv[1]
W, H, N = 800, 600, 49
random.seed(11)

def runs(rows, n, x0, seed):
    r = random.Random(seed)
    out = []
    for i in range(rows):
        out += [x0, 100 + i * 3, n] + [r.randrange(1, 65536) for _ in range(n)]
    return out

frames = [runs(20, 300, 50 + f, f) for f in range(N)]
open(os.path.join(work, 'c.spr'), 'wb').write(spr(W, H, frames))

stride = W * 3
for f in range(N):
    r = random.Random(1000 + f)
    pixels = bytearray(stride * H)
    for i in range(40):
        y = 80 + i * 4 + (f % 3)
        row = (H - 1 - y) * stride  # bottom-up rows
        x0 = 100 + (f * 5) % 150
        noise = bytes(r.randrange(8, 256) for _ in range(500 * 3))
        pixels[row + 3 * x0 : row + 3 * (x0 + 500)] = noise
    open(os.path.join(work, 'p%02d.bmp' % (f + 1)), 'wb').write(bmp(W, H, 24, bytes(pixels)))
PY

args=()
for f in $(seq 1 49); do args+=(--frame "$f" "$work/$(printf 'p%02d.bmp' "$f")"); done
import_all="$vask import $work/c.spr ${args[*]} -o $work/out.spr"
import_one="$vask import $work/c.spr --frame 1 $work/p01.bmp -o $work/out1.spr"
# The same pictures under the names export's default --name gives them.
mkdir "$work/from"
for f in $(seq 1 49); do ln "$work/$(printf 'p%02d.bmp' "$f")" "$work/from/$(printf 'c_%02d.bmp' "$f")"; done
import_from="$vask import $work/c.spr --from $work/from -o $work/out-from.spr"
cat >"$work/baseline.sh" <<SH
cat $work/p*.bmp >/dev/null
dd if=$work/out.spr of=$work/copy.spr bs=4M conv=fsync status=none
SH
$import_all >/dev/null
$import_from >/dev/null
cmp "$work/out.spr" "$work/out-from.spr" || { echo "--from wrote another container than the --frame pairs" >&2; exit 1; }
echo "container: $(stat -c %s "$work/c.spr") bytes before, $(stat -c %s "$work/out.spr") after; 49 pictures of $(stat -c %s "$work/p01.bmp") bytes"

: >"$work/rounds.txt"
for r in $(seq "$rounds"); do
  hyperfine -N -w 2 -r 10 --export-json "$work/r.json" "bash $work/baseline.sh" "$import_all" "$import_from" \
    >/dev/null 2>&1
  # shellcheck disable=SC2086
  all=$(bench_peak $import_all)
  # shellcheck disable=SC2086
  one=$(bench_peak $import_one)
  # round, wall and cpu ratios, both means in ms, the --from form's ratios,
  # peak memory ratio, both peaks
  echo "$r $(bench_hyperfine_ratios "$work/r.json") $(awk -v a="$all" -v b="$one" 'BEGIN { printf "%.2f", a / b }') $all $one" \
    >>"$work/rounds.txt"
  tail -1 "$work/rounds.txt" | awk '{printf "round %s: import/baseline wall %s cpu %s (ms: baseline %s, import %s); --from wall %s cpu %s; peak 49/1 %s (KiB: %s, %s)\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10}'
done
bench_summary "$work/rounds.txt" 2 "import / baseline, wall:" 34
bench_summary "$work/rounds.txt" 3 "import / baseline, cpu:" 34
bench_summary "$work/rounds.txt" 6 "import --from / baseline, wall:" 34
bench_summary "$work/rounds.txt" 7 "import --from / baseline, cpu:" 34
bench_summary "$work/rounds.txt" 8 "peak memory, 49 pictures / 1:" 34
echo "(targets: import / baseline <= 3; peak memory 49 / 1 <= 1.3)"
