"""Containers for the bench scripts (bench/lib.sh puts this folder on PYTHONPATH)."""
import struct


def spr_bytes(width, height, frames):
    """An spr container of `frames`, each a list of 16-bit words: runs of x, y, count, pixels."""
    ends, total = [], 0
    for w in frames:
        total += len(w)
        ends.append(total)
    head = bytes([0, 0, 1, 1, 0, len(frames), 0, 0, 0, 0, 0]) + struct.pack('<HH', width, height) + bytes(4)
    body = b''.join(struct.pack('<%dH' % len(w), *w) for w in frames)
    return head + struct.pack('<%dI' % len(frames), *ends) + body
