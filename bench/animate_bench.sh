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

. "$(dirname "$0")/lib.sh"
bench_vask "${1:-$here/build/tools/vask/vask}"
bench_find_convert
runs=${RUNS:-3}

bench_workdir

# The container of png_export_bench.sh.
bench_wandering_figure "$work/bench.spr"

"$vask" export "$work/bench.spr" --format png --alpha -o "$work/png" >/dev/null

size() { stat -c %s "$1"; }

t_gif=$(bench_best "$vask" export "$work/bench.spr" --animate "$work/v.gif")
t_gif_alpha=$(bench_best "$vask" export "$work/bench.spr" --alpha --animate "$work/va.gif")
t_webp=$(bench_best "$vask" export "$work/bench.spr" --animate "$work/v.webp")
t_webp_alpha=$(bench_best "$vask" export "$work/bench.spr" --alpha --animate "$work/va.webp")
t_im=$(bench_best "$convert" -delay 10 -loop 0 "$work"/png/*.png "$work/im.gif")

echo "124 frames of 800x600 as one animation (best of $runs)"
row() { printf '  %-58s %6d ms  %9d bytes\n' "$1" "$2" "$(size "$3")"; }
row "vask export --animate x.gif" "$t_gif" "$work/v.gif"
row "vask export --alpha --animate x.gif" "$t_gif_alpha" "$work/va.gif"
row "vask export --animate x.webp" "$t_webp" "$work/v.webp"
row "vask export --alpha --animate x.webp" "$t_webp_alpha" "$work/va.webp"
row "ImageMagick convert -delay 10 -loop 0 (124 PNG) x.gif" "$t_im" "$work/im.gif"
echo "  vask's GIF is $(bench_ratio "$t_im" "$t_gif_alpha")x faster than ImageMagick's (both with transparency)"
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
