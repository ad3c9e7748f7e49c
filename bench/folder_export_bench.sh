#!/usr/bin/env bash
# `vask export` of a game folder: 300 containers (spr, gra and eft, 2,000
# frames, canvases of 64 to 136 pixels a side) in ten subfolders, exported
# by one call with -r, the tree mirrored, against the ways a modder had:
# one `vask export` process per container one after the other, the same
# with `xargs -P` on every core, and ImageMagick's `mogrify` turning the
# same frames' BMPs into PNG (against `vask export --format png`). All of
# it on the same 4 cores (taskset; fewer where the machine has fewer),
# side by side in one hyperfine run per round. Then the peak memory
# (maximum resident set) of the one call against the export of one
# container. Several rounds; min/median/max of the ratios. Files live on
# tmpfs (/dev/shm) unless BENCH_DIR names another folder.
#
# Measured on the shared build machine (AMD EPYC, AVX2 and AVX-512
# F/BW/VBMI; other builds running), 4 cores, 3 rounds, min/median/max: one
# call / 300 processes 0.05/0.06/0.07 wall (172-206 ms against 2.9-3.3 s),
# 0.09/0.09/0.10 processor time; / xargs -P4 0.07/0.08/0.09; PNG / one
# mogrify 0.17/0.21/0.22 wall (1.0-1.1 s against 5.2-5.9 s); peak memory
# of the 300 / of one 1.00/1.00/1.00 (14 MB each).
#
#   bench/folder_export_bench.sh [path/to/vask]   (default: build-release/tools/vask/vask)
# Needs hyperfine, ImageMagick and python3.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
bench_vask "${1:-$here/build-release/tools/vask/vask}"
bench_need_hyperfine
bench_find_convert
mogrify=${convert/convert/mogrify}
[ -x "$mogrify" ] || mogrify=/usr/bin/mogrify
rounds=${ROUNDS:-3}
bench_cores 4
bench_workdir "${BENCH_DIR:-/dev/shm}"

# Each container takes its frames from a pool per canvas size: a shaded
# figure of some hundred colours that moves and turns, transparent around
# it. Container i has 7 frames, every third one 6: 2,000 in all.
python3 - "$work/game" <<'PY'
import math, os, struct, sys
from containers import eft, spr, words
root = sys.argv[1]

def rgb565(r, g, b): return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)

def figure(w, h, f):
    cx, cy, rad = w / 2 + (f % 5) * 2, h / 2 + (f % 3) * 2, min(w, h) * 0.4
    out = []
    for y in range(h):
        run, x0 = [], None
        for x in range(w + 1):
            dx, dy = (x - cx) / rad, (y - cy) / rad
            d = dx * dx + dy * dy + 0.2 * math.sin(5 * math.atan2(dy, dx) + f)
            if x < w and d < 0.9:
                x0 = x if x0 is None else x0
                s = 1.0 - d
                run.append(rgb565(int(40 + 200 * max(s, 0)) & 255, int(60 + 150 * abs(math.sin(x * 0.3 + f))) & 255,
                                  int(200 - 120 * max(s, 0)) & 255))
            elif x0 is not None:
                out += [x0, y, len(run)] + run
                run, x0 = [], None
    return out

sizes = [(64 + 8 * k, 136 - 8 * k) for k in range(10)]
pools = {size: [figure(size[0], size[1], f) for f in range(8)] for size in sizes}
total = 0
for i in range(300):
    folder = os.path.join(root, "area%02d" % (i % 10))
    os.makedirs(folder, exist_ok=True)
    w, h = sizes[(i * 7) % 10]
    n = 6 if i % 3 == 2 else 7
    frames = [pools[(w, h)][(i + f) % 8] for f in range(n)]
    total += n
    kind = ("spr", "gra", "gra", "eft")[i % 4]
    if kind == "eft":
        data = eft(w, h, [[words(fr), words(pools[(w, h)][(i + f + 3) % 8])] for f, fr in enumerate(frames)])
    else:
        data = spr(w, h, frames)
    open(os.path.join(folder, "c%03d.%s" % (i, kind)), "wb").write(data)
assert total == 2000, total
PY
find "$work/game" -type f | sort >"$work/list.txt"
[ "$(wc -l <"$work/list.txt")" = 300 ] || { echo "not 300 containers" >&2; exit 1; }
one=$(head -1 "$work/list.txt")

pin="taskset -c $cores"
one_call="$pin $vask export -r $work/game -j $ncores -o $work/one --name {dir}/{name}_{frame:02}"
png_call="$pin $vask export -r $work/game -j $ncores --format png -o $work/png --name {dir}/{name}_{frame:02}"
# One process per container, each into its folder of the mirrored tree.
: >"$work/each.sh"
while read -r c; do
  d=$(basename "$(dirname "$c")")
  echo "$vask export $c -o $work/each/$d >/dev/null" >>"$work/each.sh"
done <"$work/list.txt"
cat >"$work/xargs.sh" <<SH
tr '\n' '\0' <$work/list.txt | xargs -0 -P $ncores -I{} sh -c 'd=\$(basename \$(dirname "\$1")); $vask export "\$1" -o $work/xargs/\$d >/dev/null' _ {}
SH
# The frames' BMPs, made once, for mogrify to turn into PNG.
$one_call >/dev/null 2>&1
cp -r "$work/one" "$work/bmps"
mkdir -p "$work/mog"
mogrify_call="$pin $mogrify -path $work/mog -format png $(find "$work/bmps" -name '*.bmp' | sort | tr '\n' ' ')"

# The outputs are checked once: the one call writes what the processes
# one by one write, and every frame.
bash "$work/each.sh"
bash "$work/xargs.sh"
diff -r "$work/one" "$work/each" >/dev/null || { echo "one call and one process per container differ" >&2; exit 1; }
diff -r "$work/one" "$work/xargs" >/dev/null || { echo "xargs and one call differ" >&2; exit 1; }
[ "$(find "$work/one" -name '*.bmp' | wc -l)" = 2000 ] || { echo "not 2000 pictures" >&2; exit 1; }
$png_call >/dev/null 2>&1
[ "$(find "$work/png" -name '*.png' | wc -l)" = 2000 ] || { echo "not 2000 PNG pictures" >&2; exit 1; }
echo "300 containers, 2000 frames, $(du -sb "$work/game" | cut -f1) bytes; on $ncores cores ($cores)"

: >"$work/rounds.txt"
for r in $(seq "$rounds"); do
  hyperfine -N -w 1 -r 5 --export-json "$work/r.json" \
    --prepare "rm -rf $work/each" "$pin bash $work/each.sh" \
    --prepare "rm -rf $work/one" "$one_call" \
    --prepare "rm -rf $work/xargs" "$pin bash $work/xargs.sh" \
    --prepare "sh -c 'rm -rf $work/mog && mkdir $work/mog'" "$mogrify_call" \
    --prepare "rm -rf $work/png" "$png_call" >/dev/null 2>&1
  all=$(bench_peak $one_call 2>/dev/null)
  single=$(bench_peak $pin "$vask" export "$one" -j "$ncores" -o "$work/single")
  # round; one call / processes, / xargs, png / mogrify (wall, then cpu);
  # the five means in ms; peak memory ratio and both peaks
  python3 - "$work/r.json" "$r" "$all" "$single" >>"$work/rounds.txt" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
wall = [x["mean"] for x in r]
cpu = [x["user"] + x["system"] for x in r]
all_, one = int(sys.argv[3]), int(sys.argv[4])
print(sys.argv[2], "%.2f %.2f %.2f %.2f %.2f %.2f" % (wall[1] / wall[0], wall[1] / wall[2], wall[4] / wall[3],
      cpu[1] / cpu[0], cpu[1] / cpu[2], cpu[4] / cpu[3]), " ".join("%.0f" % (w * 1e3) for w in wall),
      "%.2f %d %d" % (all_ / one, all_, one))
PY
  tail -1 "$work/rounds.txt" | awk '{printf "round %s: one call / processes %s, / xargs %s, png / mogrify %s (ms: processes %s, one call %s, xargs %s, mogrify %s, png %s); peak 300/1 %s (KiB: %s, %s)\n", $1, $2, $3, $4, $8, $9, $10, $11, $12, $13, $14, $15}'
done
bench_summary "$work/rounds.txt" 2 "one call / 300 processes, wall:" 38
bench_summary "$work/rounds.txt" 5 "one call / 300 processes, cpu:" 38
bench_summary "$work/rounds.txt" 3 "one call / xargs -P, wall:" 38
bench_summary "$work/rounds.txt" 4 "png one call / mogrify, wall:" 38
bench_summary "$work/rounds.txt" 7 "png one call / mogrify, cpu:" 38
bench_summary "$work/rounds.txt" 13 "peak memory, 300 containers / 1:" 38
echo "(targets: one call / processes <= 0.35; png / mogrify <= 0.5; peak memory 300 / 1 <= 1.5)"
