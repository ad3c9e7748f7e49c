"""Containers and pictures as bytes, for the scripts that need files to work
on: the benchmarks' inputs, the fuzz targets' seed corpora and the Windows
programs' checks. Standard library only; the tests build theirs in C++
(tests/support/fixtures.h) with the same layout.

Each writer takes its fields as given, so a caller can also write the
malformed files a reader must refuse (a count that lies, a short table).
"""
import struct


def words(values):
    """16-bit little-endian words."""
    return struct.pack("<%dH" % len(values), *values)


def run(x, y, pixels, count=None):
    """One run of a frame: x, y, the pixel count (`count` when given) and the RGB565 pixels."""
    n = len(pixels) if count is None else count
    return struct.pack("<3H", x, y, n) + words(pixels)


def spr(width, height, frames, tail=b"", count=None, unread=(0, 0, 0)):
    """An spr or gra container of `frames`, each the bytes of its runs or a
    list of their 16-bit words.

    The signature 00 00 01 01, the frame count in byte 5 (`count` when
    given), the canvas size at byte 11, then each frame's end in words from
    byte 19 and the frames; `tail` follows the last frame. `unread` fills
    the header bytes no reader looks at (byte 4, bytes 6-10, bytes 15-18).
    """
    frames = [f if isinstance(f, (bytes, bytearray)) else words(f) for f in frames]
    n = len(frames) if count is None else count
    a, b, c = unread
    head = b"\x00\x00\x01\x01" + bytes([a, n & 255]) + bytes([b]) * 5 + struct.pack("<2H", width, height)
    head += bytes([c]) * 4
    ends, total = [], 0
    for f in frames:
        total += len(f) // 2
        ends.append(total)
    return head + struct.pack("<%dI" % len(ends), *ends) + b"".join(frames) + tail


def eft(width, height, frames, count=None):
    """An eft container: count, width and height as 32-bit words, then each
    frame's eight layers, each its length in words and its runs (a frame
    given fewer layers gets empty ones)."""
    n = len(frames) if count is None else count
    out = struct.pack("<3I", n, width, height)
    for layers in frames:
        layers = list(layers) + [b""] * (8 - len(layers))
        for body in layers:
            out += struct.pack("<I", len(body) // 2) + body
    return out


def bmp_stride(width, bits):
    """Bytes in one BMP row: whole bytes, padded to four."""
    return ((width * bits + 7) // 8 + 3) // 4 * 4


def bmp(width, height, bits, rows, palette=(), info=40, compression=0, stored_height=None, extra=b""):
    """A BMP file: `rows` as they are stored (bottom-up unless the stored
    height is negative), `palette` as 0xRRGGBB colours, an info header of
    `info` bytes and `extra` bytes between the colour table and the rows."""
    table = b"".join(struct.pack("<I", 0xEE000000 | c) for c in palette)
    offset = 14 + info + len(table) + len(extra)
    h = height if stored_height is None else stored_height
    info_header = struct.pack("<IiiHHII4I", info, width, h, 1, bits, compression, len(rows), 0, 0, 0, 0)
    info_header += b"\x00" * (info - 40)
    head = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return head + info_header + table + extra + rows


def bmp_rows(width, height, bits, value):
    """Rows for bmp() of a 24-, 8- or 4-bit picture, value(x, y) giving each
    pixel (0xRRGGBB or a palette index), in the order they are stored."""
    out = b""
    for y in range(height):
        row = bytearray(bmp_stride(width, bits))
        for x in range(width):
            v = value(x, y)
            if bits == 24:
                row[3 * x:3 * x + 3] = bytes([v & 255, (v >> 8) & 255, (v >> 16) & 255])
            elif bits == 8:
                row[x] = v & 255
            elif x % 2 == 0:
                row[x // 2] |= (v & 15) << 4
            else:
                row[x // 2] |= v & 15
        out += bytes(row)
    return out
