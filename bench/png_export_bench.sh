#!/usr/bin/env bash
# Batch PNG export against ImageMagick: a 124-frame 800x600 container, all
# frames exported by `vask export --format png`, and ImageMagick turning the
# same 124 BMP files (exported by vask) into PNG at its defaults, once with
# one `mogrify` process for all files and once with one `convert` per file.
# Both pick the colour type from the picture: a palette when it has at most
# 256 colours, RGB otherwise. Then the bundled samples (few colours, small
# canvases: palette files), vask against ImageMagick per sample. Sizes are
# reported beside the times. Best of three runs each.
#
# Measured on the shared two-core build machine (Debian 12, ImageMagick
# 6.9.11, libspng 0.7.3, other builds running): 124 frames of 732 colours:
# vask 0.70 s and 1,179,174 bytes, one mogrify 2.71 s and 1,196,621 bytes
# (3.9x); samples: hero 3,624 bytes against 5,167, slime 1,449 against
# 2,608, spark 5,075 against 6,259.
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
mogrify=${convert/convert/mogrify}
[ -x "$mogrify" ] || mogrify=/usr/bin/mogrify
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
    "$convert" "$f" "$work/im/$(basename "${f%.bmp}").png"
  done
}
im_mogrify() { rm -rf "$work/mog"; mkdir -p "$work/mog"; "$mogrify" -path "$work/mog" -format png "$work"/bmp/*.bmp; }

t_vask=$(best vask_png)
t_alpha=$(best vask_alpha)
t_each=$(best im_each)
t_mogrify=$(best im_mogrify)
size() { du -cb "$1"/*.png | tail -1 | cut -f1; }
for d in png alpha im mog; do
  [ "$(ls "$work/$d" | wc -l)" = 124 ] || { echo "$d: $(ls "$work/$d" | wc -l) files, not 124" >&2; exit 1; }
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
echo "124 frames of 800x600 to PNG (best of $runs)"
row() { printf '  %-56s %6d ms  %9d bytes\n' "$1" "$2" "$(size "$3")"; }
row "vask export --format png" "$t_vask" "$work/png"
row "vask export --format png --alpha" "$t_alpha" "$work/alpha"
row "ImageMagick, one mogrify for all files" "$t_mogrify" "$work/mog"
row "ImageMagick, one convert per file" "$t_each" "$work/im"
echo "  vask is $(ratio "$t_mogrify" "$t_vask")x faster than one mogrify, $(ratio "$t_each" "$t_vask")x than one convert per file"
echo "samples (bytes of all frames): vask / ImageMagick"
for s in "$here"/samples/*.gra "$here"/samples/*.spr "$here"/samples/*.eft; do
  n=$(basename "$s")
  "$vask" export "$s" -o "$work/s/$n/bmp" >/dev/null
  "$vask" export "$s" --format png -o "$work/s/$n/vask" >/dev/null
  "$mogrify" -path "$work/s/$n/bmp" -format png "$work/s/$n/bmp"/*.bmp
  printf '  %-12s %8d / %8d\n' "$n" "$(size "$work/s/$n/vask")" "$(size "$work/s/$n/bmp")"
done
