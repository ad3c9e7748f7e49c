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

. "$(dirname "$0")/lib.sh"
bench_vask "${1:-$here/build/tools/vask/vask}"
bench_find_convert
mogrify=${convert/convert/mogrify}
[ -x "$mogrify" ] || mogrify=/usr/bin/mogrify
runs=${RUNS:-3}

bench_workdir

bench_wandering_figure "$work/bench.spr"

"$vask" export "$work/bench.spr" -o "$work/bmp" >/dev/null


vask_png() { rm -rf "$work/png"; "$vask" export "$work/bench.spr" --format png -o "$work/png"; }
vask_alpha() { rm -rf "$work/alpha"; "$vask" export "$work/bench.spr" --format png --alpha -o "$work/alpha"; }
im_each() {
  rm -rf "$work/im"; mkdir -p "$work/im"
  for f in "$work"/bmp/*.bmp; do
    "$convert" "$f" "$work/im/$(basename "${f%.bmp}").png"
  done
}
im_mogrify() { rm -rf "$work/mog"; mkdir -p "$work/mog"; "$mogrify" -path "$work/mog" -format png "$work"/bmp/*.bmp; }

t_vask=$(bench_best vask_png)
t_alpha=$(bench_best vask_alpha)
t_each=$(bench_best im_each)
t_mogrify=$(bench_best im_mogrify)
size() { du -cb "$1"/*.png | tail -1 | cut -f1; }
for d in png alpha im mog; do
  [ "$(ls "$work/$d" | wc -l)" = 124 ] || { echo "$d: $(ls "$work/$d" | wc -l) files, not 124" >&2; exit 1; }
done

echo "124 frames of 800x600 to PNG (best of $runs)"
row() { printf '  %-56s %6d ms  %9d bytes\n' "$1" "$2" "$(size "$3")"; }
row "vask export --format png" "$t_vask" "$work/png"
row "vask export --format png --alpha" "$t_alpha" "$work/alpha"
row "ImageMagick, one mogrify for all files" "$t_mogrify" "$work/mog"
row "ImageMagick, one convert per file" "$t_each" "$work/im"
echo "  vask is $(bench_ratio "$t_mogrify" "$t_vask")x faster than one mogrify, $(bench_ratio "$t_each" "$t_vask")x than one convert per file"
echo "samples (bytes of all frames): vask / ImageMagick"
for s in "$here"/samples/*.gra "$here"/samples/*.spr "$here"/samples/*.eft; do
  n=$(basename "$s")
  "$vask" export "$s" -o "$work/s/$n/bmp" >/dev/null
  "$vask" export "$s" --format png -o "$work/s/$n/vask" >/dev/null
  "$mogrify" -path "$work/s/$n/bmp" -format png "$work/s/$n/bmp"/*.bmp
  printf '  %-12s %8d / %8d\n' "$n" "$(size "$work/s/$n/vask")" "$(size "$work/s/$n/bmp")"
done
