#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Small containers, bitmaps and command lines made here, each one a case the
code treats specially (scripts/fuzz adds the sample containers). Run it again after
changing it; the files it writes are committed.
"""
import os
import shutil
import struct
import sys

ROOT = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(ROOT, "corpus")
sys.path.insert(0, os.path.join(os.path.dirname(ROOT), "scripts"))
from containers import bmp, bmp_rows, eft, run  # noqa: E402
from containers import spr as spr_container  # noqa: E402


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def spr(width, height, frames, tail=b"", count=None):
    # The header bytes no reader looks at carry marks, so a reader that did
    # would show it.
    return spr_container(width, height, frames, tail, count, unread=(0x07, 0x11, 0x22))


GREY = [((g >> 1) << 11) | (g << 5) | (g >> 1) for g in range(64)]


def containers():
    # scripts/fuzz adds the sample containers from samples/ to these.
    put("container", "smallest.gra", spr(2, 1, [run(0, 0, [0xF800, 0x07E0])]))
    put("container", "smallest.eft", eft(3, 2, [[run(1, 1, [0x1234])]]))
    busy = run(0, 0, []) + run(1, 0, GREY[:5]) + run(0, 1, [0xFFFF] * 9) + run(6, 2, [0x1F] * 4) + run(0, 9, [1])
    put("container", "busy.spr", spr(7, 3, [busy, b"", run(0, 0, [0, 0, 0])[:6]], tail=b"\x99"))
    put("container", "greys.gra", spr(64, 2, [run(0, 0, GREY) + run(0, 1, GREY[::-1])]))
    overrun = run(0, 0, [0xF800]) + run(1, 0, [0x07E0, 0x07E0])[:-2]
    put("container", "overrun.spr", spr(4, 1, [overrun, run(0, 0, [1]) + b"\x77\x00"]))
    put("container", "frames124.gra", spr(800, 600, [b""] * 124))
    put("container", "frames125.gra", spr(800, 600, [b""] * 125))
    put("container", "frames49.spr", spr(1, 1, [run(0, 0, [i]) for i in range(49)]))
    put("container", "frames50.spr", spr(1, 1, [run(0, 0, [i]) for i in range(50)]))
    put("container", "badsig.gra", b"\x00\x01\x01\x01" + spr(1, 1, [b""])[4:])
    put("container", "decreasing.gra", spr(2, 2, [run(0, 0, [1, 2]), b""])[:19] + struct.pack("<2I", 5, 3) + run(0, 0, [1, 2]))
    layers = [run(0, y, [0x8410 + 97 * l] * 40) for l, y in zip(range(8), range(8))]
    put("container", "layers.eft", eft(40, 8, [layers, [b""] * 8, layers[::-1]]))
    put("container", "layers_overrun.eft", eft(4, 4, [[run(0, 0, [1, 2, 3, 4]), run(2, 1, [7] * 5)]])[:-20])
    put("container", "highbit.eft", struct.pack("<3I", 0x80000001, 2, 2) + b"\x00" * 32)
    # Bands of 18 rows: a row's first run at x = 1 where the row a band
    # earlier was drawn from x = 0, rows that only later layers reach, runs
    # around each vector step (33-63, 64, 65, 128 and longer) with the
    # background after them.
    lengths = [33, 47, 63, 128, 150, 191, 1, 64, 65, 200, 255, 299]
    band_layers = []
    for l in range(8):
        body = b""
        for y in range(40):
            if l == 0 and y % 4 != 3:
                x, n = (1 if y >= 18 else 0), lengths[y % len(lengths)]
            elif l > 0 and (y + l) % 3 == 0:
                x, n = (13 * l + 7 * y) % 150, lengths[(y + 5 * l) % len(lengths)]
            else:
                continue
            n = min(n, 300 - x)
            body += run(x, y, [(131 * y + 977 * i + 4099 * l) & 0xFFFF for i in range(n)])
        band_layers.append(body)
    put("container", "bands.eft", eft(300, 40, [band_layers]))
    put("container", "wide.spr", spr(97, 2, [run(0, 0, list(range(97))) + run(30, 1, list(range(70)))]))


def bitmaps():
    key = 0xFF00FF
    put("bitmap", "rgb24_3x2.bmp", bmp(3, 2, 24, bmp_rows(3, 2, 24, lambda x, y: key if x == 1 else 0x123456 * (y + 1))) + b"\x01")
    put("bitmap", "rgb24_5x3.bmp", bmp(5, 3, 24, bmp_rows(5, 3, 24, lambda x, y: (x * 40) << 16 | y * 80)) + b"\x02")
    pal = [0x000000, 0xFF00FF, 0x808080, 0xFFFFFF] + [i * 0x010101 for i in range(4, 16)]
    put("bitmap", "pal8_7x2.bmp", bmp(7, 2, 8, bmp_rows(7, 2, 8, lambda x, y: (x + y) % 4), palette=pal[:4]) + b"\x05")
    put("bitmap", "pal4_5x3.bmp", bmp(5, 3, 4, bmp_rows(5, 3, 4, lambda x, y: (x * y) % 16), palette=pal) + b"\x03")
    put("bitmap", "pal4_short_table.bmp", bmp(3, 1, 4, bmp_rows(3, 1, 4, lambda x, y: 15 - x), palette=pal[:2]))
    put("bitmap", "v4header.bmp", bmp(2, 2, 24, bmp_rows(2, 2, 24, lambda x, y: 0x00FF00), info=108) + b"\x06")
    put("bitmap", "topdown.bmp", bmp(2, 2, 24, bmp_rows(2, 2, 24, lambda x, y: 1), stored_height=-2))
    put("bitmap", "compressed.bmp", bmp(2, 2, 8, bmp_rows(2, 2, 8, lambda x, y: 0), palette=pal[:2], compression=1))
    put("bitmap", "bits16.bmp", bmp(2, 2, 16, b"\x00" * 8))
    put("bitmap", "truncated.bmp", bmp(4, 4, 24, bmp_rows(4, 4, 24, lambda x, y: 7))[:-5])
    put("bitmap", "gap.bmp", bmp(3, 1, 24, bmp_rows(3, 1, 24, lambda x, y: x), extra=b"\xAB" * 6))
    put("bitmap", "all_key.bmp", bmp(4, 2, 24, bmp_rows(4, 2, 24, lambda x, y: key)) + b"\x01")
    put("bitmap", "wide_row.bmp", bmp(67, 1, 24, bmp_rows(67, 1, 24, lambda x, y: key if x % 2 else x * 1000)) + b"\x02")


def replaces():
    small = spr(4, 3, [run(0, 0, [1, 2, 3]), b"", run(1, 2, [9] * 3) + run(0, 1, [5])], tail=b"\x42")
    put("replace", "three_frames.gra", b"\x00\x02\x03" + small)
    put("replace", "one_frame.spr", b"\x05\x00\x02" + spr(2, 1, [run(0, 0, [0xF800, 0x07E0])]))
    put("replace", "empty_frames.gra", b"\x07\x01\x11" + spr(16, 16, [b""] * 6))
    put("replace", "frames49.gra", b"\x30\x01\x09" + spr(8, 2, [run(0, i % 2, [i] * 8) for i in range(49)]))


def command_lines():
    lines = [
        "C:\\games\\data\\hero.gra",
        "\"/home/user/my files/slime.SPR\"",
        "/x.eft",
        "noslash.gra",
        "\"C:\\a\\\"b.Gra\"",
        "a/b",
        "/" + "d" * 254 + ".spr",
        "/" + "d" * 255 + ".spr",
        "C:\\ソフト\\表示.gra",
        "/tmp/a.gra /tmp/b.spr",
    ]
    for i, line in enumerate(lines):
        put("command_line_u16", "line%02d" % i, line.encode("utf-16-le"))
        put("command_line_sjis", "line%02d" % i, line.encode("cp932"))
    put("command_line_sjis", "args", b"/tmp/\x83\x5c.gra\x00second.spr")
    put("command_line_u16", "args", "/tmp/a.gra".encode("utf-8") + b"\x00" + "b.spr".encode("utf-8"))


if __name__ == "__main__":
    for target in ("container", "bitmap", "replace", "command_line_u16", "command_line_sjis"):
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
        os.makedirs(os.path.join(CORPUS, target))
    containers()
    bitmaps()
    replaces()
    command_lines()
