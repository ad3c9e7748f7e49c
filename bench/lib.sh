# What the bench scripts share; each sources it after `set -euo pipefail`:
#   . "$(dirname "$0")/lib.sh"
# which sets `here` to the source tree. Helpers that refuse to go on exit 2
# with a line on stderr saying what to do.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The scripts' python finds the container writer, scripts/containers.py.
export PYTHONPATH="$here/scripts${PYTHONPATH:+:$PYTHONPATH}"

# bench_vask PATH: sets `vask` to the vask to time, refused unless it can run.
bench_vask() {
  vask=$1
  [ -x "$vask" ] || { echo "no vask at $vask (build it first, or pass its path)" >&2; exit 2; }
}

bench_need_hyperfine() {
  command -v hyperfine >/dev/null || { echo "hyperfine is not installed (apt-get install hyperfine)" >&2; exit 2; }
}

# Sets `convert` to Debian's ImageMagick itself, not whatever wrapper a PATH
# may put first.
bench_find_convert() {
  convert=
  for c in /usr/bin/convert-im6.q16 /usr/bin/convert /usr/bin/magick; do
    [ -x "$c" ] && { convert=$c; break; }
  done
  [ -n "$convert" ] || { echo "ImageMagick's convert is not installed (apt-get install imagemagick)" >&2; exit 2; }
}

# bench_workdir [BASE]: sets `work` to a fresh folder in BASE (or the usual
# temporary folder where BASE cannot take one), removed at exit unless KEEP
# is set.
bench_workdir() {
  if [ -n "${1:-}" ]; then
    work=$(mktemp -d -p "$1" 2>/dev/null || mktemp -d)
  else
    work=$(mktemp -d)
  fi
  [ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
}

# bench_wandering_figure FILE: 124 frames, each a shaded figure of about
# 90 x 90 pixels and some 700 colours wandering over an 800 x 600 canvas,
# transparent elsewhere (spr frames are runs, so the whole file stays under
# the 2 MiB the programs open).
bench_wandering_figure() {
  python3 - "$1" <<'PY'
import math, sys
from containers import spr
W, H, N = 800, 600, 124
def rgb565(r, g, b): return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
frames = []
for f in range(N):
    cx = 120 + (f * 37) % 560
    cy = 110 + (f * 53) % 380
    words = []
    for y in range(cy - 45, cy + 45):
        run = []
        x0 = None
        for x in range(cx - 45, cx + 46):
            dx, dy = (x - cx) / 45.0, (y - cy) / 45.0
            d = dx * dx + dy * dy + 0.25 * math.sin(6 * math.atan2(dy, dx) + f * 0.3)
            if d < 0.8:
                if x0 is None: x0 = x
                shade = max(0.0, 1.0 - d)
                r = int(60 + 190 * shade) & 255
                g = int(30 + 120 * shade * (0.5 + 0.5 * math.sin(x * 0.21 + f))) & 255
                b = int(90 + 140 * (1 - shade)) & 255
                run.append(rgb565(r, g, b))
            elif x0 is not None:
                words += [x0, y, len(run)] + run
                run, x0 = [], None
        if x0 is not None:
            words += [x0, y, len(run)] + run
    frames.append(words)
data = spr(W, H, frames)
assert len(data) <= 2097152, len(data)
open(sys.argv[1], 'wb').write(data)
PY
}

# bench_noisy_bands FILE: 124 frames of 800 x 600, each a dense band of
# noisy runs from the top: about 2 MiB, the most a container holds.
bench_noisy_bands() {
  python3 - "$1" <<'PY'
import random, sys
from containers import spr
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
data = spr(W, H, frames)
assert len(data) <= LIMIT, len(data)
open(sys.argv[1], 'wb').write(data)
PY
}

# bench_best COMMAND...: the best of $runs timings of COMMAND, in milliseconds.
bench_best() {
  local b= t0 t1 ms
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N); "$@" >/dev/null; t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$b" ] || [ "$ms" -lt "$b" ]; then b=$ms; fi
  done
  echo "$b"
}

# bench_ratio A B: A / B to one decimal (0 when B is 0).
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }

# bench_hyperfine_ratios JSON: from a hyperfine export whose first command is
# the baseline, the second command's ratio to it of the wall-clock means and
# of the processor time (user + system) means, then both means of wall clock
# in ms; with a third command, its two ratios after them. On a loaded machine
# the wall clock mostly measures the wait for a core; the processor time is
# the work itself.
bench_hyperfine_ratios() {
  python3 - "$1" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
cpu = [x["user"] + x["system"] for x in r]
line = "%.2f %.2f %.2f %.2f" % (r[1]["mean"] / r[0]["mean"], cpu[1] / cpu[0], r[0]["mean"] * 1e3, r[1]["mean"] * 1e3)
if len(r) > 2:
    line += " %.2f %.2f" % (r[2]["mean"] / r[0]["mean"], cpu[2] / cpu[0])
print(line)
PY
}

# bench_summary FILE COLUMN LABEL WIDTH: min, median and max of one column of
# the rounds in FILE, after LABEL padded to WIDTH.
bench_summary() {
  awk -v c="$2" '{print $c}' "$1" | sort -n |
    awk -v l="$3" -v w="$4" '{a[NR]=$1} END {printf "%-*s min %s median %s max %s\n", w, l, a[1], a[int((NR+1)/2)], a[NR]}'
}

# bench_peak COMMAND...: the peak resident memory in KiB of one run of
# COMMAND, its standard output dropped.
bench_peak() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}

# bench_cores N: sets `cores` to the first N processors this process may
# run on (fewer where it has fewer), as taskset -c takes them, and `ncores`
# to how many that is.
bench_cores() {
  cores=$(python3 -c 'import os, sys
c = sorted(os.sched_getaffinity(0))[: int(sys.argv[1])]
print(",".join(map(str, c)), len(c))' "$1")
  ncores=${cores#* }
  cores=${cores% *}
}

# bench_peers PACKAGE:COMMAND...: the peers a script runs beside vask, from
# Debian. A missing one is installed (apt-get, as root) or refused with the
# package to install.
bench_peers() {
  local p pkg cmd missing=()
  for p in "$@"; do
    pkg=${p%%:*} cmd=${p#*:}
    if [ "$cmd" = python3-pil ]; then
      /usr/bin/python3 -c 'import PIL' 2>/dev/null || missing+=("$pkg")
    else
      command -v "$cmd" >/dev/null || missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} = 0 ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing peers: apt-get install ${missing[*]}" >&2
    exit 2
  fi
}

# bench_isas: the processor's model and the instruction sets the project's
# loops choose from, as one line.
bench_isas() {
  local flags isas= f
  flags=$(grep -m1 '^flags' /proc/cpuinfo)
  for f in popcnt avx2 avx512f avx512bw avx512vbmi; do
    [[ " $flags " == *" $f "* ]] && isas+="${isas:+ }$f"
  done
  echo "$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); $(nproc) cores; ${isas:-none of popcnt/avx2/avx512}"
}

# bench_runs COMMAND...: $runs runs of COMMAND; prints the wall-clock and the
# processor times (user + system of every process it waited for), in ms, as
# "wall_min wall_median wall_max cpu_min cpu_median cpu_max". On a shared
# machine the wall clock also measures the wait for a core; the processor
# time is the work itself.
bench_runs() {
  local walls=() cpus=() t0 t1 c0 c1
  for _ in $(seq "$runs"); do
    bench_children_ms; c0=$bench_ms; t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N); bench_children_ms; c1=$bench_ms
    walls+=($(( (t1 - t0) / 1000000 ))); cpus+=($(( c1 - c0 )))
  done
  python3 - "${walls[*]}" "${cpus[*]}" <<'PY'
import statistics, sys
out = []
for xs in sys.argv[1:]:
    v = sorted(int(x) for x in xs.split())
    out += [v[0], int(statistics.median(v)), v[-1]]
print(*out)
PY
}

# The processor time of this shell's waited-for children so far, in ms, in
# `bench_ms` (`times` in the shell itself: in a $( ) it would count the
# subshell's children only, and so would a pipe or a process substitution).
bench_children_ms() {
  local u s f
  f=$(mktemp); times >"$f"
  { read -r _ _; read -r u s; } <"$f"; rm -f "$f"
  bench_ms=$(awk -v u="$u" -v s="$s" 'function ms(t,  m) { m = t; sub(/m.*/, "", m); sub(/^[0-9]+m/, "", t);
    sub(/s$/, "", t); return int(m * 60000 + t * 1000 + 0.5) } BEGIN { print ms(u) + ms(s) }')
}

# bench_fig "w0 w1 w2 c0 c1 c2": "wall min/median/max ms, cpu min/median/max ms".
bench_fig() {
  set -- $1
  printf 'wall %s/%s/%s ms, cpu %s/%s/%s ms' "$1" "$2" "$3" "$4" "$5" "$6"
}
