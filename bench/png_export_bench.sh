#!/usr/bin/env bash
# Batch PNG export against ImageMagick: a 124-frame 800x600 container, all
# frames exported by `vask export --format png`, and ImageMagick's convert
# turning the same 124 BMP files (exported by vask) into 8-bit RGB PNG
# (PNG24:). vask writes zlib level 6 with the "up" row filter. ImageMagick
# runs at its default (-quality 75: zlib level 7, adaptive filters), whose
# files come out the same size as vask's: that is the comparable
# compression the ratio is taken at. It also runs at vask's nominal settings
# (-quality 62: level 6, filter up), one process per file and all files in
# one process. Sizes are reported beside the times. Best of three runs each.
#
# Measured on the shared two-core build machine (Debian 12, ImageMagick
# 6.9.11, libspng 0.7.3): vask 1.4-1.8 s for the 124 files (1,179,174 bytes),
# ImageMagick 3.9-5.8 s in one process (1,200,490 bytes) and 10-13 s with one
# process per file: 2.8-3.8x, and 7.6-8.4x per file.
#
#   bench/png_export_bench.sh [path/to/vask]     (default: build/tools/vask/vask)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
vask=${1:-$here/build/tools/vask/vask}
[ -x "$vask" ] || { echo "no vask at $vask (build it first, or pass its path)" >&2; exit 2; }
# Debian's ImageMagick itself, not whatever wrapper a PATH may put first.
convert=
for c in /usr/bin/convert-im6.q16 /usr/bin/convert /usr/bin/magick; do
  [ -x "$c" ] && { convert=$c; break; }
done
[ -n "$convert" ] || { echo "ImageMagick's convert is not installed (apt-get install imagemagick)" >&2; exit 2; }
runs=${RUNS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The container: 124 frames, each a shaded figure of about 90 x 90 pixels
# wandering over an 800 x 600 canvas, transparent elsewhere (spr frames are
# runs, so the whole file stays under the 2 MiB the programs open).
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

"$vask" export "$work/bench.spr" -o "$work/bmp" >/dev/null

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

vask_png() { rm -rf "$work/png"; "$vask" export "$work/bench.spr" --format png -o "$work/png"; }
vask_alpha() { rm -rf "$work/alpha"; "$vask" export "$work/bench.spr" --format png --alpha -o "$work/alpha"; }
im_each() {
  rm -rf "$work/im"; mkdir -p "$work/im"
  for f in "$work"/bmp/*.bmp; do
    "$convert" "$f" "PNG24:$work/im/$(basename "${f%.bmp}").png"
  done
}
im_batch() {
  rm -rf "$work/imb"; mkdir -p "$work/imb"
  "$convert" "$work"/bmp/*.bmp -set filename:f '%t' +adjoin "PNG24:$work/imb/%[filename:f].png"
}
im_nominal() {
  rm -rf "$work/imn"; mkdir -p "$work/imn"
  "$convert" "$work"/bmp/*.bmp -quality 62 -set filename:f '%t' +adjoin "PNG24:$work/imn/%[filename:f].png"
}

t_vask=$(best vask_png)
t_alpha=$(best vask_alpha)
t_each=$(best im_each)
t_batch=$(best im_batch)
t_nominal=$(best im_nominal)
size() { du -cb "$1"/*.png | tail -1 | cut -f1; }
n_vask=$(ls "$work/png" | wc -l)
n_im=$(ls "$work/im" | wc -l)
n_imb=$(ls "$work/imb" | wc -l)
[ "$(ls "$work/imn" | wc -l)" = 124 ] || { echo "ImageMagick wrote $(ls "$work/imn" | wc -l) files, not 124" >&2; exit 1; }
[ "$n_vask" = 124 ] && [ "$n_im" = 124 ] && [ "$n_imb" = 124 ] || { echo "expected 124 files each ($n_vask/$n_im/$n_imb)" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
echo "124 frames of 800x600 to 8-bit RGB PNG (best of $runs)"
row() { printf '  %-56s %6d ms  %9d bytes\n' "$1" "$2" "$(size "$3")"; }
row "vask export --format png (level 6, up)" "$t_vask" "$work/png"
row "vask export --format png --alpha" "$t_alpha" "$work/alpha"
row "ImageMagick, default quality, one process per file" "$t_each" "$work/im"
row "ImageMagick, default quality, all files in one process" "$t_batch" "$work/imb"
row "ImageMagick, -quality 62 (level 6, up), one process" "$t_nominal" "$work/imn"
echo "ratio at comparable compression (ImageMagick time / vask time):"
echo "  $(ratio "$t_batch" "$t_vask")x against one ImageMagick process, $(ratio "$t_each" "$t_vask")x against one per file"
echo "  ($(ratio "$t_nominal" "$t_vask")x against ImageMagick at vask's nominal settings, whose files are larger)"
