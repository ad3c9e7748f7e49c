#!/usr/bin/env bash
# The whole container in one file: `vask export --sheet` (with --data) and
# `vask export --format aseprite` of a 124-frame 800x600 container, each timed
# as a whole process against the PNG export of the same frames as 124
# separate files (`--format png --alpha`), all three in one hyperfine run so
# they see the same load. Output goes to tmpfs (/dev/shm). Several rounds; the
# ratios of the means of each round (wall clock and processor time), then
# min/median/max. Targets: sheet <= 1.2x, document <= 1.5x the PNG export.
#
# Measured on the shared build machine (AMD EPYC, AVX2 and AVX-512 F/BW/VBMI,
# 8 workers, other builds running), 5 rounds: see the numbers in
# docs/ARCHITECTURE.md ("vask" section).
#
#   bench/sheet_bench.sh [path/to/vask]   (default: build-release/tools/vask/vask)
# Needs hyperfine (Debian: apt-get install hyperfine) and python3.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
bench_vask "${1:-$here/build-release/tools/vask/vask}"
bench_need_hyperfine
rounds=${ROUNDS:-5}

bench_workdir /dev/shm
bench_wandering_figure "$work/bench.spr"
echo "container: $(stat -c %s "$work/bench.spr") bytes, 124 frames of 800x600"

png="$vask export $work/bench.spr --format png --alpha -o $work/png"
sheet="$vask export $work/bench.spr --alpha --sheet $work/sheet.png --data $work/sheet.json"
doc="$vask export $work/bench.spr --format aseprite -o $work/doc.aseprite"
: >"$work/rounds.txt"
for r in $(seq "$rounds"); do
  hyperfine -N -w 1 -r 5 --export-json "$work/r.json" "$png" "$sheet" "$doc" >/dev/null 2>&1
  echo "$r $(bench_hyperfine_ratios "$work/r.json")" >>"$work/rounds.txt"
  tail -1 "$work/rounds.txt" | awk '{printf "round %s: sheet/png wall %s cpu %s, document/png wall %s cpu %s (png %s ms, sheet %s ms)\n",
    $1, $2, $3, $6, $7, $4, $5}'
done
echo "sizes: png $(du -cb "$work"/png/*.png | tail -1 | cut -f1) bytes in 124 files, sheet $(stat -c %s "$work/sheet.png"), document $(stat -c %s "$work/doc.aseprite")"
bench_summary "$work/rounds.txt" 2 "sheet / png, wall:" 28
bench_summary "$work/rounds.txt" 3 "sheet / png, cpu:" 28
bench_summary "$work/rounds.txt" 6 "document / png, wall:" 28
bench_summary "$work/rounds.txt" 7 "document / png, cpu:" 28
