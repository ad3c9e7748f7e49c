#pragma once
// What `vask import` says of each picture it put in place of a frame, as
// text or as a JSON object: the report of the picture library's differ, and
// the hint that a picture with nothing transparent holds the background the
// viewer paints where no run draws (an F1 BMP imported with the default key).
#include <cstdint>
#include <string>

#include "pictures/import_diff.h"
#include "tools/vask/import_picture.h"

namespace vask::cli {

// The background a picture shows where its frame had nothing: the colour F1
// and `vask render` paint (or that of the light blink phase), and how many
// pixels have it. No hint when `pixels` is 0.
struct BackgroundHint {
  std::uint32_t colour = 0;
  std::int64_t pixels = 0;
};

// When nothing of the picture came out transparent although a key applied
// to it, the pixels of either background colour; else no hint.
BackgroundHint FindBackground(const Pending& p, const pictures::ImportDiff& d, std::int32_t key,
                              const BmpPalette& palette);

struct PictureReport {
  Pair pair;
  pictures::ImportDiff diff;
  std::int32_t key = 0;  // the key that applied (-1 none; a PNG with alpha has none)
  BackgroundHint background;
};

// "frame 3 from x.bmp: 120 of 3000 pixels changed, 0 transparent" and its
// lines about merged colours, key collisions and the background.
std::string ReportText(const PictureReport& r);
// The same as one JSON object.
std::string ReportJson(const PictureReport& r);

}  // namespace vask::cli
