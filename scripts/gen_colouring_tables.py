#!/usr/bin/env python3
# Generates core/colouring_tables.cpp: the 40 colouring schemes (64 colours
# each, 0x00RRGGBB) and their 41 display names.
#
# Rule:
# - A scheme is 32 colours, one per slot pair j = 1..32; each colour is
#   written twice, to slots 2j-1 and 2j, so the lowest bit of a grey's green
#   field never matters.
# - Schemes 1, 2 and 3 are the fixed rows below, taken as they are.
# - Schemes 13 and 34 repeat scheme 3; scheme 40 repeats scheme 4.
# - Every other scheme is a ramp given by three key colours: shadow, base and
#   light. With p = j - 1 (0..31) the keys sit at p = 0 (black), p = 8
#   (shadow), p = 17 (base) and p = 31 (light); the colours between are linear
#   in each of red, green and blue between the two neighbouring keys. Each
#   channel is then snapped to the nearest level an RGB565 pixel can expand
#   to (red and blue (v << 3) | (v >> 2) for a 5-bit v, green
#   (v << 2) | (v >> 4) for a 6-bit v; ties go to the lower level), so a
#   recoloured pixel looks like one the frame could have held. Pair 1 is
#   black in every scheme.
#
# Usage: python3 scripts/gen_colouring_tables.py [output path]
# Standard library only; the output is committed so the build needs no python.

import os
import sys

PAIRS = 32
SCHEMES = 40

# Rows given as they are, one colour per slot pair.
FIXED = {
    1: [0x000000] * 17 + [
        0x101010, 0x212021, 0x313031, 0x424142, 0x525152, 0x636163, 0x737173,
        0x848284, 0x949294, 0xA5A2A5, 0xB5B2B5, 0xC6C3C6, 0xD6D3D6, 0xE7E3E7,
        0xF7F3F7],
    2: [
        0x000000, 0x080000, 0x180000, 0x290400, 0x390400, 0x4A0800, 0x5A0800,
        0x6B0C00, 0x7B0C00, 0x8C1000, 0x9C1000, 0xAD1400, 0xBD1400, 0xCE1808,
        0xDE1808, 0xEF1C08, 0xFF1C08, 0xFF2C18, 0xFF3829, 0xFF4939, 0xFF5542,
        0xFF6552, 0xFF7163, 0xFF8273, 0xFF8E84, 0xFF9E94, 0xFFAAA5, 0xFFBAB5,
        0xFFC7C6, 0xFFD7D6, 0xFFE3E7, 0xFFF3F7],
    3: [
        0x000000, 0x080C08, 0x181818, 0x292829, 0x313431, 0x424542, 0x525152,
        0x636163, 0x6B6D6B, 0x7B797B, 0x8C8A8C, 0x949694, 0xA5A6A5, 0xB5B2B5,
        0xC6C3C6, 0xCECFCE, 0xDEDFDE, 0xDEDFDE, 0xE7E3E7, 0xE7E3E7, 0xE7E7E7,
        0xE7E7E7, 0xEFEBEF, 0xEFEBEF, 0xEFEFEF, 0xF7F3F7, 0xF7F3F7, 0xF7F7F7,
        0xF7F7F7, 0xFFFBFF, 0xFFFBFF, 0xFFFFFF],
}

# Schemes that repeat another one's colours.
COPIES = {13: 3, 34: 3, 40: 4}

# Designed ramps: scheme -> (shadow, base, light).
RAMPS = {
    4: (0x3C2014, 0xC08058, 0xFFE4CC),   # tanned skin
    5: (0x202810, 0x6E7A38, 0xE0E8B8),   # olive armour
    6: (0x101848, 0x3460C8, 0xD0E0FF),   # blue cloth
    7: (0x28104A, 0x7A40C0, 0xEAD8FF),   # violet
    8: (0x141A2C, 0x3C4A6C, 0xC8D0E0),   # navy, muted
    9: (0x300810, 0x8C1C30, 0xF8C8D0),   # wine
    10: (0x4A2830, 0xD89AA0, 0xFFF0F0),  # pale pink skin
    11: (0x103828, 0x50B890, 0xE0FFF0),  # mint
    12: (0x3A2208, 0xA8702C, 0xFFE8B0),  # bronze armour
    14: (0x1C2430, 0x5C7088, 0xE0E8F4),  # steel
    15: (0x4A3408, 0xD8B040, 0xFFF8D8),  # blond hair
    16: (0x082C30, 0x208C90, 0xC8F4F0),  # teal
    17: (0x481024, 0xE05888, 0xFFE0EC),  # cherry pink
    18: (0x30204A, 0x9C80C8, 0xF4ECFF),  # lilac
    19: (0x2C180C, 0x7C4C28, 0xE8CCA8),  # brown leather
    20: (0x0C2410, 0x2C7030, 0xC8ECC0),  # forest green
    21: (0x483000, 0xE0A818, 0xFFF4C0),  # gold
    22: (0x100818, 0x3C2850, 0xB8A8C8),  # near-black purple
    23: (0x103048, 0x68C0E8, 0xF0FCFF),  # ice
    24: (0x501000, 0xF06010, 0xFFE890),  # flame
    25: (0x082040, 0x1870B0, 0xB8E4FF),  # sea blue
    26: (0x48180C, 0xF0785C, 0xFFE8DC),  # coral
    27: (0x1C2018, 0x5C6850, 0xD8E0CC),  # ashen moss
    28: (0x382C18, 0xB4A078, 0xFCF4E0),  # sand
    29: (0x2C2440, 0x9088C8, 0xF0F0FF),  # lavender
    30: (0x301008, 0x984020, 0xF8D0B8),  # rust
    31: (0x200E08, 0x6C4028, 0xD8B098),  # dark skin
    32: (0x3C3428, 0xC8BCA4, 0xFFFFF4),  # pale cream
    33: (0x200838, 0x6020A0, 0xE0C8FF),  # royal purple
    35: (0x202428, 0x6C747C, 0xE8ECF0),  # ash grey-blue
    36: (0x0C2C1C, 0x38946C, 0xD0F4E0),  # jade
    37: (0x400830, 0xC02890, 0xFFD8F4),  # magenta
    38: (0x482000, 0xE89030, 0xFFF0C8),  # golden orange
    39: (0x302408, 0x987C38, 0xF0E4B0),  # brass
}

# Display names 0..40.
NAMES = [
    "none",
    "影のゾルン", "ベニカ", "ユキノメ", "ガルドフ", "ガルドフ2P",
    "ベニカ2P", "ベニカ3P", "ラグネ", "ラグネ2P", "セリュネ",
    "セリュネ2P", "ロウガン", "ユキノメ2P", "ロウガン2P", "ペルシノ",
    "ペルシノ2P", "ハザクラ", "ハザクラ2P", "ツヅラ", "ツヅラ2P",
    "キンバネ", "キンバネ2P", "フユナギ", "フユナギ2P", "ミオツル",
    "ミオツル2P", "モルキ", "モルキ2P", "ユウヅキ", "ユウヅキ2P",
    "ドルガン", "ドルガン2P", "ドルガン3P", "ユキノメ3P", "老師ハクウ",
    "ハクウ2P", "鬼姫ツバネ", "ツバネ2P", "からくり兵", "ガルドフ初期",
]

KEYS = (0, 8, 17, 31)


def levels(bits):
    if bits == 5:
        return sorted({(v << 3) | (v >> 2) for v in range(32)})
    return sorted({(v << 2) | (v >> 4) for v in range(64)})


RB_LEVELS = levels(5)
G_LEVELS = levels(6)


def snap(value, allowed):
    # Nearest level; min() keeps the first, that is the lower, on a tie.
    return min(allowed, key=lambda level: abs(level - value))


def channels(colour):
    return (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF


def ramp(shadow, base, light):
    keys = list(zip(KEYS, (0x000000, shadow, base, light)))
    row = []
    for p in range(PAIRS):
        for (p0, c0), (p1, c1) in zip(keys, keys[1:]):
            if p0 <= p <= p1:
                break
        t = (p - p0) / (p1 - p0)
        r, g, b = (a + (z - a) * t for a, z in zip(channels(c0), channels(c1)))
        row.append((snap(r, RB_LEVELS) << 16) | (snap(g, G_LEVELS) << 8)
                   | snap(b, RB_LEVELS))
    return row


def expandable(colour):
    r, g, b = channels(colour)
    return r in RB_LEVELS and g in G_LEVELS and b in RB_LEVELS


def build():
    rows = {}
    for s in range(1, SCHEMES + 1):
        if s in FIXED:
            rows[s] = FIXED[s]
        elif s in RAMPS:
            rows[s] = ramp(*RAMPS[s])
    for s, source in COPIES.items():
        rows[s] = rows[source]
    assert sorted(rows) == list(range(1, SCHEMES + 1))
    for s, row in rows.items():
        assert len(row) == PAIRS, s
        assert row[0] == 0, s
        assert all(expandable(c) for c in row), s
    assert len(NAMES) == SCHEMES + 1
    for name in NAMES[1:]:
        assert 3 <= len(name) <= 9, name
        name.encode("cp932")
    return rows


HEADER = """\
// Generated by scripts/gen_colouring_tables.py; edit the script, not this file.
//
// Each scheme is 32 colours, one per slot pair, written to both slots 2j-1
// and 2j. Schemes 1, 2 and 3 are fixed rows; 13 and 34 repeat 3, and 40
// repeats 4. The others are ramps through four keys, at pair index
// p = j - 1: black at 0, a shadow colour at 8, the base colour at 17 and a
// light tint at 31, linear in red, green and blue between neighbouring keys,
// every channel snapped to the nearest level an RGB565 pixel expands to.
#include "core/colouring.h"

namespace vask {

// The tables keep eight colours to a line, as the generator writes them.
// clang-format off
const std::array<std::uint32_t, kSchemeCount * kGreySlots> kSchemeTable = {
"""


def render(rows):
    out = [HEADER]
    for s in range(1, SCHEMES + 1):
        label = f"    // {s}: {NAMES[s]}"
        if s in COPIES:
            label += f" (same colours as {COPIES[s]})"
        out.append(label + "\n")
        slots = [c for c in rows[s] for _ in range(2)]
        for i in range(0, len(slots), 8):
            out.append("    " + " ".join(f"0x{c:06X}," for c in slots[i:i + 8]) + "\n")
    out.append("};\n\n")
    out.append("const tchar* const kSchemeNames[kSchemeTotal] = {\n")
    for i, name in enumerate(NAMES):
        out.append(f'    TX("{name}"),  // {i}\n')
    out.append("};\n// clang-format on\n\n}  // namespace vask\n")
    return "".join(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "core", "colouring_tables.cpp")
    text = render(build())
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
