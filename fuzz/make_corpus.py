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
import zlib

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


def ase_chunk(kind, data):
    return struct.pack("<IH", len(data) + 6, kind) + data


def ase_string(text):
    raw = text.encode("utf-8")
    return struct.pack("<H", len(raw)) + raw


def ase_layer(name, flags=3, kind=0, level=0, blend=0, opacity=255):
    return ase_chunk(0x2004, struct.pack("<5HHB3x", flags, kind, level, 0, 0, blend, opacity) + ase_string(name))


def ase_cel(layer, x, y, w, h, pixels, opacity=255, kind=2, z=0):
    head = struct.pack("<HhhBHh5x", layer, x, y, opacity, kind, z)
    if kind == 1:
        return ase_chunk(0x2005, head + struct.pack("<H", w))
    data = zlib.compress(pixels) if kind == 2 else pixels
    return ase_chunk(0x2005, head + struct.pack("<HH", w, h) + data)


def ase_document(width, height, frames, depth=32, flags=1, transparent=0):
    body = b""
    for chunks in frames:
        data = b"".join(chunks)
        body += struct.pack("<IHHH2xI", 16 + len(data), 0xF1FA, len(chunks), 100, len(chunks)) + data
    header = struct.pack("<IHHHHHIHIIB3xHBB", 128 + len(body), 0xA5E0, len(frames), width, height, depth, flags, 100,
                         0, 0, transparent, 256, 1, 1)
    return header + b"\x00" * (128 - len(header)) + body


def documents():
    """Layered documents: what the export writes, and the cases the reader
    treats on their own (indexed, links, groups, z-indexes, raw cels)."""
    rgba = lambda *px: b"".join(struct.pack(">I", p) for p in px)
    put("document", "rgba.aseprite", ase_document(4, 2, [
        [ase_layer("frames"), ase_cel(0, 1, 0, 2, 2, rgba(0xFF0000FF, 0x00FF00FF, 0x0000FF80, 0x00000000))],
        [ase_cel(0, 0, 1, 1, 1, rgba(0x102030FF))],
    ]))
    palette = struct.pack("<III8x", 4, 0, 3) + b"".join(
        struct.pack("<HBBBB", 0, r, g, b, a) for r, g, b, a in ((0, 0, 0, 0), (255, 0, 0, 255), (0, 255, 0, 255), (9, 9, 9, 128)))
    put("document", "indexed.aseprite", ase_document(3, 2, [
        [ase_chunk(0x2019, palette), ase_layer("bg", flags=11), ase_layer("top"),
         ase_cel(0, 0, 0, 3, 2, bytes([1, 2, 3, 0, 1, 2])), ase_cel(1, -1, 1, 2, 1, bytes([3, 0]))],
    ], depth=8, transparent=0))
    put("document", "groups.aseprite", ase_document(2, 2, [
        [ase_layer("group", kind=1), ase_layer("child", level=1, opacity=100), ase_layer("hidden", flags=2),
         ase_layer("ref", flags=67), ase_cel(1, 0, 0, 2, 1, rgba(0xFFFFFFFF, 0x808080FF), opacity=200, z=1),
         ase_cel(2, 0, 0, 1, 1, rgba(0x11111111)), ase_cel(3, 0, 0, 1, 1, rgba(0x22222222), kind=0)],
        [ase_cel(1, 0, 0, 0, 0, b"", kind=1)],
    ], flags=1))
    eight = [ase_layer("layer %d (weights %d/%d)" % (i, i * 24, i * 24 + 4), opacity=i * 24 + 4) for i in range(8)]
    put("document", "eight_layers.aseprite", ase_document(8, 4, [
        eight + [ase_cel(i, i, i % 4, 1, 1, rgba(0x11223300 | (i * 30 + 10))) for i in range(8)],
    ]))


def sheet_jsons():
    cell = lambda x, y: '{"x": %d, "y": %d, "w": 48, "h": 40}' % (x, y)
    put("sheet_json", "hash.json", ('{ "frames": { "hero_01.png": { "frame": %s, "rotated": false, "trimmed": false, '
                                    '"duration": 100 } }, "meta": { "size": { "w": 48, "h": 40 } } }' % cell(0, 0)).encode())
    put("sheet_json", "array.json", ('{ "frames": [ { "filename": "hero_01.png", "frame": %s }, { "filename": '
                                     '"h\\u00e9ro_\\ud83d\\ude00.png", "frame": %s } ], "meta": {} }'
                                     % (cell(0, 0), cell(48, 0))).encode())
    put("sheet_json", "numbers.json", b'{"frames": [], "meta": {"size": {"w": 0, "h": 2147483647}}, "x": [1e5, -0.5, 0, true, null]}')


if __name__ == "__main__":
    for target in ("container", "bitmap", "replace", "command_line_u16", "command_line_sjis", "document", "sheet_json"):
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
        os.makedirs(os.path.join(CORPUS, target))
    containers()
    bitmaps()
    replaces()
    command_lines()
    documents()
    sheet_jsons()
