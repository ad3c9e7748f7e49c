#!/bin/sh
# Renders the PNG sizes of the two icons from their SVG drawings with
# ImageMagick's own SVG renderer. The PNGs are committed; run this after
# changing a drawing.
set -eu
cd "$(dirname "$0")/hicolor"
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
for name in vaskview vaskmend; do
  for size in 16 32 48 64 128 256; do
    mkdir -p "${size}x${size}/apps"
    "$convert" -background none -density $((size * 72 / 64)) "MSVG:scalable/apps/$name.svg" \
      -resize "${size}x${size}" -strip "PNG32:${size}x${size}/apps/$name.png"
  done
done
