#!/usr/bin/env bash
# Animated export against ImageMagick: the 124-frame 800x600 container of
# png_export_bench.sh (a shaded figure of about 90 x 90 pixels and some 700
# colours wandering over a transparent canvas) as one GIF and one WebP by
# `vask export --animate`, and ImageMagick's `convert -delay 10 -loop 0`
# making a GIF of the same frames from vask's 124 PNG files (its own
# quantizer and dithering). Then the bundled samples, vask against
# ImageMagick. Times are the best of three runs; sizes beside them.
#
# Measured on the shared two-core build machine (Debian 12, giflib 5.2.1,
# libwebp 1.2.4, ImageMagick 6.9.11, load around 13 from other builds, one
# run): GIF 1.41 s and 858,654 bytes with --alpha (1.46 s, 863,323 without),
# ImageMagick's GIF 339 s and 922,268 bytes (240x); WebP 11.5 s and 548,868
# bytes with --alpha (9.9 s, 595,682 without; about 2.8 s of processor time
# when measured alone). Samples, GIF bytes vask / ImageMagick: hero 4,832 /
# 4,832, slime 1,316 / 1,316, spark 6,124 / 4,337; WebP 3,086, 1,358, 4,862.
#
#   bench/animate_bench.sh [path/to/vask]     (default: build/tools/vask/vask)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
vask=${1:-$here/build/tools/vask/vask}
[ -x "$vask" ] || { echo "no vask at $vask (build it first, or pass its path)" >&2; exit 2; }
convert=
for c in /usr/bin/convert-im6.q16 /usr/bin/convert /usr/bin/magick; do
  [ -x "$c" ] && { convert=$c; break; }
done
[ -n "$convert" ] || { echo "ImageMagick's convert is not installed (apt-get install imagemagick)" >&2; exit 2; }
runs=${RUNS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The container of png_export_bench.sh.
python3 - "$work/bench.spr" <<'PY'
import math, struct, sys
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
ends, total = [], 0
for w in frames:
    total += len(w)
    ends.append(total)
head = bytes([0, 0, 1, 1, 0, N, 0, 0, 0, 0, 0]) + struct.pack('<HH', W, H) + bytes(4)
body = b''.join(struct.pack('<%dH' % len(w), *w) for w in frames)
data = head + struct.pack('<%dI' % N, *ends) + body
assert len(data) <= 2097152, len(data)
open(sys.argv[1], 'wb').write(data)
PY

"$vask" export "$work/bench.spr" --format png --alpha -o "$work/png" >/dev/null

now() { date +%s%N; }
best() {  # best of $runs timings of "$@", in milliseconds
  local b=
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(now); "$@" >/dev/null; t1=$(now)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$b" ] || [ "$ms" -lt "$b" ]; then b=$ms; fi
  done
  echo "$b"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
size() { stat -c %s "$1"; }

t_gif=$(best "$vask" export "$work/bench.spr" --animate "$work/v.gif")
t_gif_alpha=$(best "$vask" export "$work/bench.spr" --alpha --animate "$work/va.gif")
t_webp=$(best "$vask" export "$work/bench.spr" --animate "$work/v.webp")
t_webp_alpha=$(best "$vask" export "$work/bench.spr" --alpha --animate "$work/va.webp")
t_im=$(best "$convert" -delay 10 -loop 0 "$work"/png/*.png "$work/im.gif")

echo "124 frames of 800x600 as one animation (best of $runs)"
row() { printf '  %-58s %6d ms  %9d bytes\n' "$1" "$2" "$(size "$3")"; }
row "vask export --animate x.gif" "$t_gif" "$work/v.gif"
row "vask export --alpha --animate x.gif" "$t_gif_alpha" "$work/va.gif"
row "vask export --animate x.webp" "$t_webp" "$work/v.webp"
row "vask export --alpha --animate x.webp" "$t_webp_alpha" "$work/va.webp"
row "ImageMagick convert -delay 10 -loop 0 (124 PNG) x.gif" "$t_im" "$work/im.gif"
echo "  vask's GIF is $(ratio "$t_im" "$t_gif_alpha")x faster than ImageMagick's (both with transparency)"
echo "samples, GIF bytes: vask / ImageMagick; WebP bytes"
for s in "$here"/samples/*.gra "$here"/samples/*.spr "$here"/samples/*.eft; do
  n=$(basename "$s")
  mkdir -p "$work/s/$n"
  "$vask" export "$s" --alpha --animate "$work/s/$n/v.gif" >/dev/null
  "$vask" export "$s" --alpha --animate "$work/s/$n/v.webp" >/dev/null
  "$vask" export "$s" --format png --alpha -o "$work/s/$n/png" >/dev/null
  "$convert" -delay 10 -loop 0 "$work/s/$n/png"/*.png "$work/s/$n/im.gif"
  printf '  %-12s %8d / %8d   %8d\n' "$n" "$(size "$work/s/$n/v.gif")" "$(size "$work/s/$n/im.gif")" \
    "$(size "$work/s/$n/v.webp")"
done
