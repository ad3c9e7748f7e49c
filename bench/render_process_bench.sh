#!/usr/bin/env bash
# `vask render` of one 800x600 frame from a container of about 2 MiB, timed as
# a whole process against `vask --version` (the same program doing nothing)
# in one hyperfine run, so both see the same load. Output goes to tmpfs
# (/dev/shm): the write's fsync on a disk is the disk's time, not ours.
# Several rounds; the ratio of means of each round, then min/median/max.
#
#   bench/render_process_bench.sh [path/to/vask]   (default: build-release/tools/vask/vask)
# Needs hyperfine (Debian: apt-get install hyperfine) and python3.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
vask=${1:-$here/build-release/tools/vask/vask}
[ -x "$vask" ] || { echo "no vask at $vask (build it first, or pass its path)" >&2; exit 2; }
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

ratios=()
for r in $(seq "$rounds"); do
  hyperfine -N -w 10 -r 60 --export-json "$work/r.json" \
    "$vask --version" "$vask render $work/big.spr --frame 62 -o $work/out.bmp" >/dev/null 2>&1
  ratio=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print("%.2f %.2f %.2f" % (r[1]["mean"]/r[0]["mean"], r[0]["mean"]*1e3, r[1]["mean"]*1e3))' "$work/r.json")
  echo "round $r: render/version $ratio (ms: version, render)"
  ratios+=("${ratio%% *}")
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{a[NR]=$1} END {printf "render / --version: min %s median %s max %s (target <= 2)\n", a[1], a[int((NR+1)/2)], a[NR]}'
