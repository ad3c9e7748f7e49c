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

here=$(cd "$(dirname "$0")/.." && pwd)
vask=${1:-$here/build-release/tools/vask/vask}
[ -x "$vask" ] || { echo "no vask at $vask (build it first, or pass its path)" >&2; exit 2; }
before=${2:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "no vask at $before" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (apt-get install hyperfine)" >&2; exit 2; }
rounds=${ROUNDS:-5}

work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT

# 124 frames of 800x600, each a dense noisy band of runs: about 2 MiB.
python3 - "$work/big.spr" <<'PY'
import random, struct, sys
W, H, N, LIMIT = 800, 600, 124, 2097152
random.seed(7)
head_size = 19 + 4 * N
per_frame = (LIMIT - head_size) // N // 2  # words per frame
frames = []
for f in range(N):
    words, y = [], 0
    while len(words) + 3 + 200 <= per_frame and y < H:
        x0 = (f * 13 + y * 7) % 400
        n = 200
        words += [x0, y, n] + [random.randrange(65536) for _ in range(n)]
        y += 1
    frames.append(words)
ends, total = [], 0
for w in frames:
    total += len(w)
    ends.append(total)
head = bytes([0, 0, 1, 1, 0, N, 0, 0, 0, 0, 0]) + struct.pack('<HH', W, H) + bytes(4)
body = b''.join(struct.pack('<%dH' % len(w), *w) for w in frames)
data = head + struct.pack('<%dI' % N, *ends) + body
assert len(data) <= LIMIT, len(data)
open(sys.argv[1], 'wb').write(data)
PY
echo "container: $(stat -c %s "$work/big.spr") bytes, 124 frames of 800x600"

# Each round gives two ratios: of the wall-clock means, and of the processor
# time (user + system) means. On a loaded machine the wall clock mostly
# measures the wait for a core; the processor time is the work itself.
for r in $(seq "$rounds"); do
  cmds=("$vask --version" "$vask render $work/big.spr --frame 62 -o $work/out.bmp")
  [ -n "$before" ] && cmds+=("$before render $work/big.spr --frame 62 -o $work/out-before.bmp")
  hyperfine -N -w 10 -r 60 --export-json "$work/r.json" "${cmds[@]}" >/dev/null 2>&1
  python3 - "$work/r.json" "$r" >>"$work/rounds.txt" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
cpu = [x["user"] + x["system"] for x in r]
line = "%s %.2f %.2f %.2f %.2f" % (sys.argv[2], r[1]["mean"] / r[0]["mean"], cpu[1] / cpu[0], r[0]["mean"] * 1e3, r[1]["mean"] * 1e3)
if len(r) > 2:
    line += " %.2f %.2f" % (r[2]["mean"] / r[0]["mean"], cpu[2] / cpu[0])
print(line)
PY
  tail -1 "$work/rounds.txt" | awk '{printf "round %s: render/version wall %s cpu %s (ms: version %s, render %s)", $1, $2, $3, $4, $5;
    if (NF > 5) printf "; before/version wall %s cpu %s", $6, $7; printf "\n"}'
done
summary() {  # summary COLUMN LABEL
  awk -v c="$1" '{print $c}' "$work/rounds.txt" | sort -n |
    awk -v l="$2" '{a[NR]=$1} END {printf "%-32s min %s median %s max %s\n", l, a[1], a[int((NR+1)/2)], a[NR]}'
}
summary 2 "render / --version, wall:"
summary 3 "render / --version, cpu:"
if [ -n "$before" ]; then
  summary 6 "before / --version, wall:"
  summary 7 "before / --version, cpu:"
fi
echo "(target: render / --version <= 2)"
