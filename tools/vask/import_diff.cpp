/*
 * Brings a BMP or PNG into one common form, top-down 24-bit colours with an opaque flag per pixel,
 * and measures what importing it does to a frame. The picture can be laid out again as bottom-up
 * BMP rows, with a free colour standing for transparency. The diff compares the old and new frames
 * as rendered, then looks in the picture itself for colours that RGB565 cannot keep apart or that
 * fall on the transparent key.
 */
#include "tools/vask/import_diff.h"

#include <algorithm>

#include "core/render.h"
#include "editor/encoder.h"
#include "format/bytes.h"
#include "tools/vask/picture.h"

namespace vask::cli {

namespace {

constexpr std::uint32_t k24Bits = 0xFFFFFF;
constexpr std::size_t kExamples = 3;
constexpr std::size_t kExampleColours = 4;

// A negative value, or one above 24 bits, means that no colour is transparent.
bool Keyed(std::int32_t transparent) {
  return transparent >= 0 && static_cast<std::uint32_t>(transparent) <= k24Bits;
}

// Every pixel starts as transparent black, so whatever a reader leaves unfilled counts as
// transparent. Negative sizes become 0.
ImportPicture Blank(int width, int height) {
  ImportPicture p;
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  const std::size_t n = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  p.colour.assign(n, 0);
  p.opaque.assign(n, 0);
  return p;
}

}  // namespace

ImportPicture PictureFromBmp(std::span<const std::uint8_t> bytes, const BitmapCheck& check, const BmpPalette& palette,
                             std::int32_t transparent) {
  ImportPicture p = Blank(check.width, check.height);
  const std::uint64_t stride = static_cast<std::uint64_t>(BitmapRowStride(p.width, check.bitCount));
  for (int y = 0; y < p.height; ++y) {
    // BMP rows are stored bottom-up: with height 3, y 0 reads the row two strides past
    // pixelOffset.
    const std::uint64_t row = check.pixelOffset + static_cast<std::uint64_t>(p.height - 1 - y) * stride;
    // The top row lies furthest into the file, so pixel data cut short ends the loop at y 0 and
    // the picture stays wholly transparent.
    if (!InRange(bytes, row, stride)) break;
    const std::uint8_t* r = bytes.data() + row;
    for (int x = 0; x < p.width; ++x) {
      std::uint32_t c = 0;
      if (check.bitCount == 24) {
        c = (static_cast<std::uint32_t>(r[3 * x + 2]) << 16) | (static_cast<std::uint32_t>(r[3 * x + 1]) << 8) | r[3 * x];
      } else if (check.bitCount == 8) {
        c = palette[r[x]] & k24Bits;
      } else {
        // Two pixels share a byte, the left one in the high half: x 5 is the low half of byte 2.
        const std::uint8_t b = r[x / 2];
        c = palette[(x % 2 == 0) ? (b >> 4) : (b & 0x0F)] & k24Bits;
      }
      const std::size_t i = static_cast<std::size_t>(y) * p.width + x;
      p.colour[i] = c;
      p.opaque[i] = !(Keyed(transparent) && c == static_cast<std::uint32_t>(transparent));
    }
  }
  return p;
}

ImportPicture PictureFromPng(const PngPicture& png, std::int32_t transparent) {
  ImportPicture p = Blank(png.width, png.height);
  // Too few bytes for the stated size give the blank picture, not a partial one.
  if (png.rgba.size() < p.colour.size() * 4) return p;
  for (std::size_t i = 0; i < p.colour.size(); ++i) {
    const std::uint8_t* px = png.rgba.data() + 4 * i;
    const std::uint32_t c = (static_cast<std::uint32_t>(px[0]) << 16) | (static_cast<std::uint32_t>(px[1]) << 8) | px[2];
    p.colour[i] = c;
    // With an alpha channel the key colour is ignored, and any alpha above 0 counts as fully
    // opaque.
    if (png.hasAlpha)
      p.opaque[i] = px[3] != 0;
    else
      p.opaque[i] = !(Keyed(transparent) && c == static_cast<std::uint32_t>(transparent));
  }
  return p;
}

// Takes as key the lowest colour that no opaque pixel has: if 0 and 1 are used, it is 2. Colours
// under transparent pixels don't count, since they are replaced by the key. Colours index the
// table directly, so they must stay within 24 bits.
std::vector<std::uint8_t> KeyedBmpRows(const ImportPicture& picture, std::uint32_t& key) {
  // At most 480,000 opaque pixels against 2^24 colours: a free one always exists.
  std::vector<bool> used(k24Bits + 1, false);
  for (std::size_t i = 0; i < picture.colour.size(); ++i)
    if (picture.opaque[i]) used[picture.colour[i]] = true;
  key = 0;
  while (key < k24Bits && used[key]) ++key;
  const std::size_t stride = static_cast<std::size_t>(BitmapRowStride(picture.width, 24));
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(picture.height), 0);
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t* r = rows.data() + static_cast<std::size_t>(picture.height - 1 - y) * stride;
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
      const std::uint32_t c = picture.opaque[i] ? picture.colour[i] : key;
      r[3 * x] = static_cast<std::uint8_t>(c);
      r[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
      r[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return rows;
}

ImportDiff DiffImport(std::span<const std::uint8_t> oldFrame, std::span<const std::uint8_t> newFrame,
                      const CanvasGeometry& g, const ImportPicture& picture, std::int32_t key) {
  ImportDiff d;
  d.pixels = static_cast<std::int64_t>(g.width) * g.height;

  // Both frames through the renderer, uncoloured: RGB565 expands one to one,
  // so equal canvas bytes mean equal pixel values.
  DrawMode plain;
  plain.kind = SpriteKind::spr;
  std::vector<std::uint8_t> before(static_cast<std::size_t>(g.imageBytes)), after(before.size());
  DrawFrame(before, g, oldFrame, plain);
  DrawFrame(after, g, newFrame, plain);
  std::vector<std::uint8_t> coveredBefore, coveredAfter;
  FrameCoverage(oldFrame, g, SpriteKind::spr, coveredBefore);
  FrameCoverage(newFrame, g, SpriteKind::spr, coveredAfter);
  for (int y = 0; y < g.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(g.height - 1 - y) * g.rowStride;
    for (int x = 0; x < g.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * g.width + x;
      const std::size_t at = row + 3 * static_cast<std::size_t>(x);
      // A pixel changes when its coverage differs, or when both frames cover it with different
      // colours. Where neither covers it, nothing is compared.
      if (coveredBefore[i] != coveredAfter[i] ||
          (coveredAfter[i] && !std::equal(before.begin() + at, before.begin() + at + 3, after.begin() + at)))
        ++d.changed;
    }
  }

  // Opaque colours by the RGB565 value they pack to.
  std::vector<std::uint64_t> pairs;
  const bool keyed = Keyed(key);
  // The 0 used without a key is also what black packs to, so the test below needs keyed as well.
  const std::uint16_t keyPacked = keyed ? PackRgb565(static_cast<std::uint32_t>(key)) : 0;
  for (std::size_t i = 0; i < picture.colour.size(); ++i) {
    if (!picture.opaque[i]) {
      ++d.transparent;
      continue;
    }
    const std::uint32_t c = picture.colour[i];
    const std::uint16_t packed = PackRgb565(c);
    // The packed value sits above the 24-bit colour, so sorting brings together the colours that
    // share one: 0xFF0000 packing to 0xF800 becomes 0xF800FF0000.
    pairs.push_back((static_cast<std::uint64_t>(packed) << 24) | c);
    // Compared after packing, so a colour that differs from the key in 24 bits still collides if
    // both pack alike.
    if (keyed && packed == keyPacked) {
      if (d.collisions == 0) {
        // The index runs row by row: in a picture 10 wide, index 23 is x 3, y 2.
        d.firstCollisionX = static_cast<int>(i % static_cast<std::size_t>(picture.width));
        d.firstCollisionY = static_cast<int>(i / static_cast<std::size_t>(picture.width));
      }
      ++d.collisions;
    }
  }
  std::sort(pairs.begin(), pairs.end());
  // Repeats go, so the groups below count distinct colours, not pixels.
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t j = i + 1;
    while (j < pairs.size() && (pairs[j] >> 24) == (pairs[i] >> 24)) ++j;
    // A value with a single colour merges nothing. Three colours on one value add 3 to
    // mergedColours and 1 to mergedValues.
    if (j - i > 1) {
      d.mergedColours += static_cast<int>(j - i);
      ++d.mergedValues;
      if (d.examples.size() < kExamples) {
        MergedGroup group;
        group.packed = static_cast<std::uint16_t>(pairs[i] >> 24);
        group.total = static_cast<int>(j - i);
        // Only the lowest few colours are listed, while total keeps the group's full size.
        for (std::size_t k = i; k < j && group.colours.size() < kExampleColours; ++k)
          group.colours.push_back(static_cast<std::uint32_t>(pairs[k] & k24Bits));
        d.examples.push_back(group);
      }
    }
    i = j;
  }
  return d;
}

}  // namespace vask::cli
