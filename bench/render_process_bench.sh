#!/usr/bin/env bash
# `vask render` of one 800x600 frame from a container of about 2 MiB, timed as
# a whole process against `vask --version` (the same program doing nothing)
# in one hyperfine run, so both see the same load. Output goes to tmpfs
# (/dev/shm): the write's fsync on a disk is the disk's time, not ours.
# Several rounds; the ratio of means of each round, then min/median/max.
#
#   bench/render_process_bench.sh [path/to/vask [path/to/an/earlier/vask]]
#   (default: build-release/tools/vask/vask; the earlier one, if given, renders
#   in the same runs for comparison)
# Needs hyperfine (Debian: apt-get install hyperfine) and python3.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
bench_vask "${1:-$here/build-release/tools/vask/vask}"
before=${2:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "no vask at $before" >&2; exit 2; }
bench_need_hyperfine
rounds=${ROUNDS:-5}

bench_workdir /dev/shm

bench_noisy_bands "$work/big.spr"
echo "container: $(stat -c %s "$work/big.spr") bytes, 124 frames of 800x600"

# Each round gives two ratios: of the wall-clock means, and of the processor
# time (user + system) means (bench_hyperfine_ratios).
for r in $(seq "$rounds"); do
  cmds=("$vask --version" "$vask render $work/big.spr --frame 62 -o $work/out.bmp")
  [ -n "$before" ] && cmds+=("$before render $work/big.spr --frame 62 -o $work/out-before.bmp")
  hyperfine -N -w 10 -r 60 --export-json "$work/r.json" "${cmds[@]}" >/dev/null 2>&1
  echo "$r $(bench_hyperfine_ratios "$work/r.json")" >>"$work/rounds.txt"
  tail -1 "$work/rounds.txt" | awk '{printf "round %s: render/version wall %s cpu %s (ms: version %s, render %s)", $1, $2, $3, $4, $5;
    if (NF > 5) printf "; before/version wall %s cpu %s", $6, $7; printf "\n"}'
done
bench_summary "$work/rounds.txt" 2 "render / --version, wall:" 32
bench_summary "$work/rounds.txt" 3 "render / --version, cpu:" 32
if [ -n "$before" ]; then
  bench_summary "$work/rounds.txt" 6 "before / --version, wall:" 32
  bench_summary "$work/rounds.txt" 7 "before / --version, cpu:" 32
fi
echo "(target: render / --version <= 2)"
