#!/usr/bin/env bash
# Batch PNG export against the optimisers: a 124-frame 800x600 container
# (a shaded figure of about 90 x 90 pixels and some 700 colours wandering
# over the canvas), all frames exported by `vask export --format png`, and
# in the same run the same frames (vask's 124 BMP files) made PNG by Pillow's
# plain save, by Pillow with optimize=True, by `optipng -o2` and by one
# ImageMagick mogrify. Every writer picks RGB here (more than 256 colours).
# Wall-clock and processor time (min/median/max of $RUNS runs) and the bytes
# of all 124 files; the PNGs' pixels are checked equal to the BMPs'. Then
# the bundled samples (palette files), vask against optipng -o2.
#
#   bench/png_export_bench.sh [path/to/vask]     (default: build/tools/vask/vask)
# Installs its peers from Debian when run as root: optipng, python3-pil,
# imagemagick.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
bench_vask "${1:-$here/build/tools/vask/vask}"
bench_peers optipng:optipng python3-pil:python3-pil imagemagick:convert-im6.q16
bench_find_convert
mogrify=${convert/convert/mogrify}
[ -x "$mogrify" ] || mogrify=/usr/bin/mogrify
runs=${RUNS:-5}
pil=/usr/bin/python3  # Debian's, where python3-pil is

bench_workdir "${BENCH_DIR:-/dev/shm}"
bench_wandering_figure "$work/bench.spr"
"$vask" export "$work/bench.spr" -o "$work/bmp" >/dev/null

fresh() { rm -rf "$work/$1"; mkdir -p "$work/$1"; }
vask_png() { rm -rf "$work/vask"; "$vask" export "$work/bench.spr" --format png -o "$work/vask"; }
pil_save() {
  fresh "pil$1"
  "$pil" - "$work/bmp" "$work/pil$1" "$1" <<'PY'
import os, sys
from PIL import Image
src, dst, optimize = sys.argv[1], sys.argv[2], sys.argv[3] == "-opt"
for name in sorted(os.listdir(src)):
    Image.open(os.path.join(src, name)).save(os.path.join(dst, name[:-4] + ".png"), optimize=optimize)
PY
}
optipng_o2() { fresh optipng; optipng -quiet -o2 -dir "$work/optipng" "$work"/bmp/*.bmp; }
im_mogrify() { fresh mog; "$mogrify" -path "$work/mog" -format png "$work"/bmp/*.bmp; }

echo "processor: $(bench_isas)"
f_vask=$(bench_runs vask_png)
f_pil=$(bench_runs pil_save "")
f_pilopt=$(bench_runs pil_save -opt)
f_optipng=$(bench_runs optipng_o2)
all=$runs runs=1
f_mog=$(bench_runs im_mogrify)
runs=$all

# Every writer's pixels are the BMPs' pixels.
"$pil" - "$work" <<'PY'
import os, sys
from PIL import Image
work = sys.argv[1]
for name in sorted(os.listdir(os.path.join(work, "bmp"))):
    want = Image.open(os.path.join(work, "bmp", name)).convert("RGBA").tobytes()
    for d in ("vask", "pil", "pil-opt", "optipng", "mog"):
        got = Image.open(os.path.join(work, d, name[:-4] + ".png")).convert("RGBA").tobytes()
        if got != want:
            sys.exit(f"{d}/{name[:-4]}.png: pixels differ from the BMP")
PY

size() { du -cb "$1"/*.png | tail -1 | cut -f1; }
s_vask=$(size "$work/vask") s_optipng=$(size "$work/optipng")
echo "124 frames of 800x600 to PNG ($runs runs; ImageMagick one)"
row() { printf '  %-34s %9d bytes  %s\n' "$1" "$(size "$work/$2")" "$(bench_fig "$3")"; }
row "vask export --format png" vask "$f_vask"
row "Pillow, plain save" pil "$f_pil"
row "Pillow, optimize=True" pil-opt "$f_pilopt"
row "optipng -o2" optipng "$f_optipng"
row "ImageMagick, one mogrify" mog "$f_mog"
read -r _ vw _ _ vc _ <<<"$f_vask"
read -r _ pw _ _ pc _ <<<"$f_pil"
echo "  vask / optipng -o2 bytes: $(awk -v a="$s_vask" -v b="$s_optipng" 'BEGIN { printf "%.3f", a / b }');" \
  "vask / Pillow's plain save (medians): wall $(awk -v a="$vw" -v b="$pw" 'BEGIN { printf "%.2f", a / b }')," \
  "processor $(awk -v a="$vc" -v b="$pc" 'BEGIN { printf "%.2f", a / b }')"

echo "samples (bytes of all frames): vask / optipng -o2"
for s in "$here"/samples/*.gra "$here"/samples/*.spr "$here"/samples/*.eft; do
  n=$(basename "$s")
  cp "$s" "$work/$n"  # a copy: the reader holds its file alone
  "$vask" export "$work/$n" -o "$work/s/$n/bmp" >/dev/null
  "$vask" export "$work/$n" --format png -o "$work/s/$n/vask" >/dev/null
  mkdir -p "$work/s/$n/optipng"
  optipng -quiet -o2 -dir "$work/s/$n/optipng" "$work/s/$n/bmp"/*.bmp
  printf '  %-12s %8d / %8d\n' "$n" "$(size "$work/s/$n/vask")" "$(size "$work/s/$n/optipng")"
done
