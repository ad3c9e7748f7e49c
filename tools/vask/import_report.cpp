/*
 * Words the outcome of one imported picture, as lines of text or as one JSON object.
 * FindBackground works on the picture's own pixels and the finished diff, and its hint goes into
 * the PictureReport beside that diff. ReportText and ReportJson then format the record without
 * counting anything again, so a new figure has to be added to both.
 */
#include "tools/vask/import_report.h"

#include <cstdio>

#include "format/bytes.h"
#include "format/render.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"

namespace vask::cli {

namespace {

// The mask holds the output to six digits, which with the terminating zero fit the buffer. There
// is no # in front, a form ParseColour takes back.
std::string Hex6(std::uint32_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", c & 0xFFFFFF);
  return buf;
}

std::string Hex4(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// The two colours the viewer paints where no run draws: dark in the blink's
// first phase (what F1 saves), mid grey in its second.
constexpr std::uint32_t Grey(std::uint8_t byte) { return byte * 0x010101u; }

// How many pixels of the picture have `colour`: the BMP's rows as the
// encoder read them, or the PNG's pixels.
std::int64_t CountColour(const Pending& p, const BmpPalette& palette, std::uint32_t colour) {
  // The PNG branch steps through four bytes a pixel and compares the first three, so alpha plays
  // no part. The BMP branch passes -1 as the transparent colour, since the count is of colours as
  // they stand in the picture.
  std::int64_t n = 0;
  if (p.png) {
    const std::vector<std::uint8_t>& rgba = p.picture.rgba;
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4)
      n += ((static_cast<std::uint32_t>(rgba[i]) << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) == colour;
    return n;
  }
  const pictures::ImportPicture picture = pictures::PictureFromBmp(p.bytes, p.check, palette, -1);
  for (const std::uint32_t c : picture.colour) n += c == colour;
  return n;
}

// Only a few groups, and a few colours of each, are spelled out; dots mark what was cut. One group
// of F80000 and F90000 packed to F800 gives "2 colours into 1 values (F80000 F90000 -> F800)".
// With a total of 5 in that group, "... " would stand before the arrow.
std::string MergedText(const pictures::ImportDiff& d) {
  if (d.mergedValues == 0) return "  merged by RGB565: none\n";
  std::string out = "  merged by RGB565: " + std::to_string(d.mergedColours) + " colours into " +
                    std::to_string(d.mergedValues) + " values";
  const char* sep = " (";
  for (const pictures::MergedGroup& g : d.examples) {
    out += sep;
    for (std::uint32_t c : g.colours) out += Hex6(c) + " ";
    if (g.total > static_cast<int>(g.colours.size())) out += "... ";
    out += "-> " + Hex4(g.packed);
    sep = "; ";
  }
  return out + (d.mergedValues > static_cast<int>(d.examples.size()) ? "; ...)\n" : ")\n");
}

// A negative key must be dealt with before Hex6, which would mask -1 to FFFFFF and name white as
// the key.
std::string CollisionText(const pictures::ImportDiff& d, std::int32_t key) {
  if (key < 0) return "  key collisions: no key colour\n";
  const std::string hex = Hex6(static_cast<std::uint32_t>(key));
  if (d.collisions == 0) return "  key collisions: none with " + hex + "\n";
  return "  key collisions: " + std::to_string(d.collisions) + " opaque pixels pack to the RGB565 value of " + hex +
         " (first at x " + std::to_string(d.firstCollisionX) + ", y " + std::to_string(d.firstCollisionY) + ")\n";
}

}  // namespace

BackgroundHint FindBackground(const Pending& p, const pictures::ImportDiff& d, std::int32_t key,
                              const BmpPalette& palette) {
  BackgroundHint hint;
  // A PNG with transparency of its own takes no key.
  if (key < 0 || d.transparent != 0 || (p.png && p.picture.hasAlpha)) return hint;
  // The hint starts at 0 pixels and is replaced only by a larger count. A colour that is absent
  // thus gives no hint, a tie keeps the first phase's colour, and counts of 120 and 300 choose the
  // second.
  for (const std::uint32_t colour : {Grey(BackgroundByte(false, 0)), Grey(BackgroundByte(false, 1))}) {
    const std::int64_t n = CountColour(p, palette, colour);
    if (n > hint.pixels) hint = {colour, n};
  }
  return hint;
}

// Each piece ends its own line, so the result can be printed as it is; the JSON form has no
// newline at its end.
std::string ReportText(const PictureReport& r) {
  const pictures::ImportDiff& d = r.diff;
  std::string out = "frame " + std::to_string(r.pair.frame) + " from " + Shown(r.pair.image) + ": " +
                    std::to_string(d.changed) + " of " + std::to_string(d.pixels) + " pixels changed, " +
                    std::to_string(d.transparent) + " transparent\n";
  out += MergedText(d) + CollisionText(d, r.key);
  if (r.background.pixels > 0)
    out += "  background: nothing is transparent, but " + std::to_string(r.background.pixels) + " pixels are " +
           Hex6(r.background.colour) + ", the background the viewer paints where no run draws; --transparent " +
           Hex6(r.background.colour) + " makes them transparent\n";
  return out;
}

// The "merged" array holds just the example groups, so it can be shorter than "mergedValues", and
// a group's "total" can exceed its listed colours. Hex strings need no escaping, but the picture's
// name can hold any bytes and goes through JsonNameMembers.
std::string ReportJson(const PictureReport& r) {
  const pictures::ImportDiff& d = r.diff;
  std::string merged;
  for (const pictures::MergedGroup& g : d.examples) {
    std::string colours;
    for (std::uint32_t c : g.colours) colours += (colours.empty() ? "\"" : ",\"") + Hex6(c) + "\"";
    merged += std::string(merged.empty() ? "" : ",") + "{\"value\":\"" + Hex4(g.packed) + "\",\"colours\":[" + colours +
              "],\"total\":" + std::to_string(g.total) + "}";
  }
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, falsely) of a
  // string literal put before a temporary string.
  std::string out = "{\"frame\":";
  out += std::to_string(r.pair.frame) + ",";
  out += JsonNameMembers("picture", r.pair.image);
  out += ",\"pixels\":" + std::to_string(d.pixels) + ",\"changed\":" + std::to_string(d.changed) +
         ",\"transparent\":" + std::to_string(d.transparent) + ",\"mergedColours\":" + std::to_string(d.mergedColours) +
         ",\"mergedValues\":" + std::to_string(d.mergedValues) + ",\"merged\":[" + merged + "]" +
         ",\"key\":" + (r.key < 0 ? std::string("null") : JsonString(Hex6(static_cast<std::uint32_t>(r.key)))) +
         ",\"keyCollisions\":" + std::to_string(d.collisions) + ",\"firstCollision\":";
  // The coordinates are -1 when there was no collision, so null is written instead of a position
  // outside the picture.
  out += d.collisions > 0
             ? "{\"x\":" + std::to_string(d.firstCollisionX) + ",\"y\":" + std::to_string(d.firstCollisionY) + "}"
             : std::string("null");
  out += ",\"background\":";
  // The text report's condition is used here too, and "option" carries the same --transparent
  // setting that the text suggests.
  out += r.background.pixels > 0
             ? "{\"colour\":\"" + Hex6(r.background.colour) + "\",\"pixels\":" + std::to_string(r.background.pixels) +
                   ",\"option\":\"--transparent " + Hex6(r.background.colour) + "\"}"
             : std::string("null");
  return out + "}";
}

}  // namespace vask::cli
