#!/usr/bin/env bash
# Animated export against the optimisers: the 124-frame 800x600 container
# of png_export_bench.sh (a shaded figure of about 90 x 90 pixels and some
# 700 colours wandering over a transparent canvas) as one GIF and one WebP
# by `vask export --alpha --animate`, and in the same run:
# - GIF: `gifsicle -O3` optimising the same frames written whole (every
#   frame full size with vask's tables, as vask wrote them before it
#   cropped them: bench/gif_whole_frames), so it starts where vask starts;
# - WebP: `img2webp -lossless` and ffmpeg's lossless libwebp_anim on vask's
#   124 PNG files of the same frames.
# Wall-clock and processor time (min/median/max of $RUNS runs) and bytes;
# every GIF's frames, laid on the canvas as a viewer does, and every WebP's
# frames are checked against the PNG files. Then the bundled samples' GIF
# bytes, vask against gifsicle -O3.
#
#   bench/animate_bench.sh [path/to/vask]     (default: build/tools/vask/vask)
# Needs bench/gif_whole_frames beside it in the build (GIF_WHOLE names
# another). Installs its peers from Debian when run as root: gifsicle,
# webp, ffmpeg, python3-pil, imagemagick.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
bench_vask "${1:-$here/build/tools/vask/vask}"
whole=${GIF_WHOLE:-$(dirname "$vask")/../../bench/gif_whole_frames}
[ -x "$whole" ] || { echo "no gif_whole_frames at $whole (build the bench folder)" >&2; exit 2; }
bench_peers gifsicle:gifsicle webp:img2webp ffmpeg:ffmpeg python3-pil:python3-pil imagemagick:convert-im6.q16
bench_find_convert
runs=${RUNS:-5}
pil=/usr/bin/python3  # Debian's, where python3-pil is

bench_workdir "${BENCH_DIR:-/dev/shm}"
bench_wandering_figure "$work/bench.spr"
"$vask" export "$work/bench.spr" --format png --alpha --name 'f{frame:03}' -o "$work/png" >/dev/null
"$whole" "$work/whole.gif" --alpha "$work"/png/*.png

vask_gif() { "$vask" export "$work/bench.spr" --alpha --animate "$work/vask.gif"; }
vask_webp() { "$vask" export "$work/bench.spr" --alpha --animate "$work/vask.webp"; }
gifsicle_o3() { gifsicle -O3 "$work/whole.gif" -o "$work/gifsicle.gif" 2>/dev/null; }
img2webp_ll() { img2webp -lossless -d 100 -loop 0 "$work"/png/*.png -o "$work/img2webp.webp" >/dev/null 2>&1; }
ffmpeg_ll() {
  ffmpeg -loglevel error -y -framerate 10 -i "$work/png/f%03d.png" -c:v libwebp_anim -lossless 1 -loop 0 \
    "$work/ffmpeg.webp"
}

echo "processor: $(bench_isas)"
f_gif=$(bench_runs vask_gif)
f_gifsicle=$(bench_runs gifsicle_o3)
f_webp=$(bench_runs vask_webp)
f_img2webp=$(bench_runs img2webp_ll)
f_ffmpeg=$(bench_runs ffmpeg_ll)

# Every file shows the same frames: a GIF the nearest table entries the
# frames written whole show (laid on the canvas by ImageMagick's coalesce,
# which disposes to transparent as browsers do), vask's WebP every byte of
# the PNG files' RGBA, the peers' WebP their visible pixels.
for g in whole vask gifsicle; do
  "$convert" "$work/$g.gif" -coalesce -depth 8 "rgba:$work/$g.rgba"
done
"$pil" - "$work" <<'PY'
import os, sys
from PIL import Image
work = sys.argv[1]
frame_bytes = 800 * 600 * 4
def visible(f):  # the colour under alpha 0 is no pixel's
    b = bytearray(f)
    for i in range(3, len(b), 4):
        if b[i] == 0:
            b[i - 3:i] = b"\0\0\0"
    return bytes(b)
def gif(name):
    data = open(os.path.join(work, name + ".rgba"), "rb").read()
    return [visible(data[i:i + frame_bytes]) for i in range(0, len(data), frame_bytes)]
def webp(path):
    im, out = Image.open(path), []
    while True:
        out.append(im.convert("RGBA").tobytes())
        try:
            im.seek(im.tell() + 1)
        except EOFError:
            return out
pngs = [Image.open(os.path.join(work, "png", n)).convert("RGBA").tobytes()
        for n in sorted(os.listdir(os.path.join(work, "png")))]
whole = gif("whole")
checks = [("vask.gif", gif("vask"), whole), ("gifsicle.gif", gif("gifsicle"), whole),
          ("vask.webp", webp(os.path.join(work, "vask.webp")), pngs)]
for peer in ("img2webp", "ffmpeg"):
    checks.append((peer + ".webp", [visible(f) for f in webp(os.path.join(work, peer + ".webp"))],
                   [visible(f) for f in pngs]))
for name, got, want in checks:
    bad = [i for i, (g, w) in enumerate(zip(got, want)) if g != w]
    if len(got) != len(want) or bad:
        sys.exit(f"{name}: {len(got)} frames, {len(bad)} differ from the frames written whole ({bad[:5]})")
PY

size() { stat -c %s "$work/$1"; }
echo "124 frames of 800x600 as one animation ($runs runs)"
row() { printf '  %-52s %9d bytes  %s\n' "$1" "$(size "$2")" "$(bench_fig "$3")"; }
row "vask export --alpha --animate x.gif" vask.gif "$f_gif"
row "gifsicle -O3 (the frames whole: $(size whole.gif) bytes)" gifsicle.gif "$f_gifsicle"
row "vask export --alpha --animate x.webp" vask.webp "$f_webp"
row "img2webp -lossless" img2webp.webp "$f_img2webp"
row "ffmpeg -c:v libwebp_anim -lossless 1" ffmpeg.webp "$f_ffmpeg"
med() { set -- $1; echo "$2 $5"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
read -r gw gc <<<"$(med "$f_gif")"
read -r sw sc <<<"$(med "$f_gifsicle")"
echo "  GIF: bytes $(ratio "$(size vask.gif)" "$(size gifsicle.gif)")x gifsicle -O3's;" \
  "medians: wall $(ratio "$gw" "$sw")x, processor $(ratio "$gc" "$sc")x"
best=$(size img2webp.webp)
[ "$(size ffmpeg.webp)" -lt "$best" ] && best=$(size ffmpeg.webp)
echo "  WebP: bytes $(ratio "$(size vask.webp)" "$best")x the better peer's"

echo "samples, GIF bytes: vask / gifsicle -O3 of the frames whole"
for s in "$here"/samples/*.gra "$here"/samples/*.spr "$here"/samples/*.eft; do
  n=$(basename "$s")
  mkdir -p "$work/s/$n"
  cp "$s" "$work/s/$n/$n"  # a copy: the reader holds its file alone
  for alpha in "" --alpha; do
    "$vask" export "$work/s/$n/$n" $alpha --animate "$work/s/$n/v.gif" >/dev/null
    rm -rf "$work/s/$n/png"
    "$vask" export "$work/s/$n/$n" --format png $alpha --name 'f{frame:03}' -o "$work/s/$n/png" >/dev/null
    "$whole" "$work/s/$n/w.gif" $alpha "$work/s/$n/png"/*.png
    gifsicle -O3 "$work/s/$n/w.gif" -o "$work/s/$n/o.gif" 2>/dev/null
    printf '  %-12s %-8s %8d / %8d\n' "$n" "${alpha:-opaque}" "$(stat -c %s "$work/s/$n/v.gif")" \
      "$(stat -c %s "$work/s/$n/o.gif")"
  done
done
