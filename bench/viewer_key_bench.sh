#!/usr/bin/env bash
# Vaskview's processor time per Right key at 800x600: the 124-frame
# container of png_export_bench.sh open under Xvfb, $KEYS Right keys sent
# with xdotool (each steps one frame: the frame rendered into the canvas
# and the pane painted), the processor time of the viewer's threads over them
# less what it spends idle for as long, divided by the keys. $ROUNDS rounds;
# min/median/max. The issue's figure before the pane kept a 32-bit image:
# 3.8 ms a key, 99 % of it Qt converting a 24-bit image on every paint.
#
#   bench/viewer_key_bench.sh [BUILD]     (default: build)
# Needs Xvfb, xdotool and python3 (Debian: xvfb xdotool).
set -euo pipefail

. "$(dirname "$0")/lib.sh"
build=$(cd "${1:-$here/build}" && pwd)
[ -x "$build/viewer/vaskview" ] || { echo "no vaskview in $build/viewer (build it first)" >&2; exit 2; }
bench_peers xvfb:Xvfb xdotool:xdotool
keys=${KEYS:-300}
rounds=${ROUNDS:-5}
root=$here
. "$here/scripts/lib.sh"
. "$here/scripts/gui.sh"

bench_workdir "${BENCH_DIR:-/dev/shm}"
bench_wandering_figure "$work/bench.spr"
vask_xvfb 1280x1024x24 || exit 2
viewer=
trap '[ -n "$viewer" ] && kill "$viewer" 2>/dev/null; kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$build/viewer/vaskview" --no-follow --open "$work/bench.spr" >"$work/log" 2>&1 &
viewer=$!
window=$(wait_window 'bench' 30) || { echo "no viewer window" >&2; cat "$work/log" >&2; exit 1; }
# Room for the whole canvas, no scroll bars.
xdotool windowsize --sync "$window" 1000 800 2>/dev/null || xdotool windowsize "$window" 1000 800
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1

# The processor time of all the viewer's threads so far, in ns (schedstat's
# first field: finer than /proc/PID/stat's clock ticks).
cpu() { cat /proc/"$viewer"/task/*/schedstat | awk '{ t += $1 } END { print t }'; }
per_key=()
for _ in $(seq "$rounds"); do
  c0=$(cpu); t0=$(date +%s%N)
  # shellcheck disable=SC2046
  xdotool key --delay 25 $(printf 'Right %.0s' $(seq "$keys"))
  sleep 0.3  # the last paints
  c1=$(cpu); t1=$(date +%s%N)
  sleep "$(awk -v n=$(( (t1 - t0) / 1000000 )) 'BEGIN { print n / 1000 }')"
  c2=$(cpu)
  per_key+=("$(awk -v busy=$((c1 - c0)) -v idle=$((c2 - c1)) -v k="$keys" \
    'BEGIN { printf "%.3f", (busy - idle) / 1e6 / k }')")
done
[ -n "${SHOT:-}" ] && capture "$window" "$SHOT"
echo "processor: $(bench_isas)"
python3 - "$keys" "${per_key[@]}" <<'PY'
import statistics, sys
keys, v = sys.argv[1], sorted(float(x) for x in sys.argv[2:])
print(f"vaskview, {keys} Right keys at 800x600 a round: {v[0]:.3f}/{statistics.median(v):.3f}/{v[-1]:.3f} ms "
      "of processor time a key (min/median/max)")
PY
