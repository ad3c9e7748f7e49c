#!/usr/bin/env python3
"""Pixel work on window captures for the desktop checks (scripts/check-windows-gui,
scripts/check-qt-gui). Captures are binary PPM, as `import -depth 8 ppm:FILE`
writes them; pictures are 24-bit BMP, as Vaskview's F1 and `vask render` write them.

  captures.py canvas OUT.spr           an 800x600 one-frame .spr, no two places alike
  captures.py shift BEFORE AFTER       how far the picture moved: "DX DY" or "none"
  captures.py find CAPTURE BMP N       where BMP (each pixel an N x N block) lies: "X Y" or "none"
"""
import array
import sys

def read_ppm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or fields[3] != b'255':
        sys.exit(path + ': not an 8-bit binary PPM')
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]

def read_bmp(path):
    # A 24-bit BMP as rows of RGB, top row first.
    data = open(path, 'rb').read()
    off = int.from_bytes(data[10:14], 'little')
    w = int.from_bytes(data[18:22], 'little', signed=True)
    h = int.from_bytes(data[22:26], 'little', signed=True)
    if int.from_bytes(data[28:30], 'little') != 24:
        sys.exit(path + ': not a 24-bit BMP')
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        at = off + (y if h < 0 else abs(h) - 1 - y) * stride
        bgr = data[at:at + w * 3]
        rgb = bytearray(w * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    return w, abs(h), rows

cmd = sys.argv[1]
if cmd == 'canvas':
    # A .spr of one frame that fills an 800x600 canvas (the largest), one
    # run a row; no two places less than 64 pixels apart look alike.
    w, h = 800, 600
    body = array.array('H')
    for y in range(h):
        green, blue = (y & 63) << 5, 3 * (y >> 6)
        body.extend((0, y, w))
        body.extend(((x & 31) << 11) | green | (((x >> 5) + blue) & 31) for x in range(w))
    if sys.byteorder == 'big':
        body.byteswap()
    body = body.tobytes()
    head = b'\0\0\1\1\0\1' + b'\0' * 5 + w.to_bytes(2, 'little') + h.to_bytes(2, 'little') + b'\0' * 4
    open(sys.argv[2], 'wb').write(head + (len(body) // 2).to_bytes(4, 'little') + body)
elif cmd == 'shift':
    # How far the picture moved from one capture of a window to the next:
    # "DX DY" with after(x, y) = before(x - DX, y - DY) over the middle half,
    # "none" when no move within 64 pixels explains it.
    w, h, a = read_ppm(sys.argv[2])
    w2, h2, b = read_ppm(sys.argv[3])
    if (w, h) != (w2, h2):
        print('none')
        sys.exit()
    x0, y0, x1, y1 = w // 4, h // 4, 3 * w // 4, 3 * h // 4
    def span(img, x, y, n):
        return img[(y * w + x) * 3:(y * w + x + n) * 3]
    for dy in range(-64, 65):
        for dx in range(-64, 65):
            if span(b, x0, y0, 16) != span(a, x0 - dx, y0 - dy, 16):
                continue
            if all(span(b, x0, y, x1 - x0) == span(a, x0 - dx, y - dy, x1 - x0) for y in range(y0, y1)):
                print(dx, dy)
                sys.exit()
    print('none')
elif cmd == 'find':
    # Where the BMP with each pixel made an N x N block lies in the capture,
    # exactly: "X Y", or "none".
    w, h, cap = read_ppm(sys.argv[2])
    bw, bh, rows = read_bmp(sys.argv[3])
    n = int(sys.argv[4])
    big = []
    for r in rows:
        big += [b''.join(r[i:i + 3] * n for i in range(0, len(r), 3))] * n
    for y in range(h - bh * n + 1):
        line = cap[y * w * 3:(y + 1) * w * 3]
        at = line.find(big[0])
        while at >= 0:
            x = at // 3
            if at % 3 == 0 and all(cap[((y + j) * w + x) * 3:((y + j) * w + x + bw * n) * 3] == big[j]
                                   for j in range(bh * n)):
                print(x, y)
                sys.exit()
            at = line.find(big[0], at + 1)
    print('none')
