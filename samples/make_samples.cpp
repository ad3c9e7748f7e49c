// Draws the bundled sample containers: hero.gra (a walking knight whose
// armour is grey, so the colouring schemes show), slime.spr (a bouncing
// slime) and spark.eft (a burst of light on eight blended layers).
// Everything is drawn here from simple shapes; the output is deterministic.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Pixel = std::int32_t;  // RGB565, or -1 where nothing is drawn

// A canvas stored row by row from the top, with -1 in each pixel not yet drawn. Later shapes
// overwrite earlier ones, so the order of the calls is the stacking order, and Set drops points
// outside, which lets shapes run over the edge.
struct Picture {
  int w, h;
  std::vector<Pixel> px;
  Picture(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height, -1) {}
  void Set(int x, int y, Pixel c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y) * w + x] = c;
  }
  // Both corners are included: Rect(30, 54, 34, 57, c) fills 5 columns and 4 rows.
  void Rect(int x0, int y0, int x1, int y1, Pixel c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
  void Ellipse(double cx, double cy, double rx, double ry, Pixel c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Measured from pixel centres, so a shape centred on 32 is symmetric: columns 31 and 32
        // both lie 0.5 away.
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
      }
  }
  // Rings between two radii, for the spark.
  void Ring(double cx, double cy, double r0, double r1, Pixel c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d >= r0 && d < r1) Set(x, y, c);
      }
  }
};

// Channels must be 0 to 255, or they spill into their neighbours. Rgb(255, 128, 32) becomes 31, 32
// and 4, packed as 64516; the result is not negative, so it cannot be mistaken for an undrawn
// pixel.
Pixel Rgb(int r, int g, int b) { return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); }
// A grey in the sense of the colouring schemes: red = blue = green / 2.
Pixel Grey(int level) { return ((level >> 1) << 11) | (level << 5) | (level >> 1); }

// Low byte first, whatever the host's byte order: 0x1234 is stored as 0x34, 0x12.
void PutU16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Opaque spans of each row become runs, top row first.
std::vector<std::uint8_t> Runs(const Picture& p) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < p.h; ++y) {
    int x = 0;
    while (x < p.w) {
      if (p.px[static_cast<std::size_t>(y) * p.w + x] < 0) {
        ++x;
        continue;
      }
      int end = x;
      while (end < p.w && p.px[static_cast<std::size_t>(y) * p.w + end] >= 0) ++end;
      // A run is x, y and length, then one 16-bit colour a pixel. Columns 5 to 7 drawn in row 2
      // give 5, 2, 3 and three colours, 12 bytes in all.
      PutU16(out, static_cast<std::uint16_t>(x));
      PutU16(out, static_cast<std::uint16_t>(y));
      PutU16(out, static_cast<std::uint16_t>(end - x));
      for (int k = x; k < end; ++k)
        PutU16(out, static_cast<std::uint16_t>(p.px[static_cast<std::size_t>(y) * p.w + k]));
      x = end;
    }
  }
  // A blank picture still yields one run of length 0, so the result is never empty; SparkFrame
  // looks for exactly this.
  if (out.empty()) out.assign(6, 0);
  return out;
}

// The frame count goes into a single byte, so there may be at most 255 frames.
std::vector<std::uint8_t> SprContainer(int w, int h, const std::vector<std::vector<std::uint8_t>>& frames) {
  std::vector<std::uint8_t> b = {0, 0, 1, 1, 0, static_cast<std::uint8_t>(frames.size()), 0, 0, 0, 0, 0};
  PutU16(b, static_cast<std::uint16_t>(w));
  PutU16(b, static_cast<std::uint16_t>(h));
  PutU32(b, 0);
  // The table counts 16-bit words, not bytes. With the 0 written just before, frames of 12 and 20
  // bytes give 0, 6, 16, so frame i lies between entries i and i + 1.
  std::uint32_t words = 0;
  for (const auto& f : frames) {
    words += static_cast<std::uint32_t>(f.size() / 2);
    PutU32(b, words);
  }
  for (const auto& f : frames) b.insert(b.end(), f.begin(), f.end());
  return b;
}

Picture Knight(int frame) {
  Picture p(64, 80);
  // Eight frames make one full turn, 45 degrees each, so the walk loops. The stride runs 0, 4, 5,
  // 4, 0, -4, -5, -4, and the body drops a pixel on odd frames.
  const double step = frame * (2 * 3.14159265 / 8);
  const int bob = (frame % 4 == 1 || frame % 4 == 3) ? 1 : 0;
  const int stride = static_cast<int>(std::lround(5 * std::sin(step)));
  // cape behind the body
  p.Rect(20, 26 + bob, 43, 60 + bob + (frame % 2), Rgb(168, 32, 40));
  p.Rect(21, 58 + bob, 42, 61 + bob + (frame % 2), Rgb(120, 16, 24));
  // legs and boots
  for (int side : {-1, 1}) {
    // The legs mirror each other. In frame 2 half the stride truncates to 2 and the left edges are
    // 21 and 37; in frame 6 they are 25 and 33.
    const int lx = 32 + side * 6 + side * stride / 2 - 3;
    // Only the top follows bob; the lower end and the boots stay put, so the feet keep to the
    // ground. Grey levels are on green's 0 to 63 scale: 34 gives red and blue 17.
    p.Rect(lx, 56 + bob, lx + 6, 70, Grey(34));
    p.Rect(lx + 1, 56 + bob, lx + 5, 69, Grey(44));
    p.Rect(lx - 1, 70, lx + 7, 75, Rgb(96, 60, 32));
  }
  // armoured body: outline, plate, highlight
  p.Ellipse(32, 44 + bob, 14, 15, Grey(16));
  // Two pixels smaller than the ellipse beneath, which leaves a dark rim as the outline.
  p.Ellipse(32, 44 + bob, 12, 13, Grey(40));
  p.Ellipse(28, 40 + bob, 5, 6, Grey(56));
  p.Rect(20, 54 + bob, 44, 57 + bob, Rgb(112, 72, 40));   // belt
  p.Rect(30, 54 + bob, 34, 57 + bob, Rgb(232, 200, 64));  // buckle
  // arms swinging against the legs
  for (int side : {-1, 1}) {
    const int ay = 36 + bob - side * stride / 2;
    p.Ellipse(32 + side * 15, ay + 6, 4, 9, Grey(24));
    p.Ellipse(32 + side * 15, ay + 6, 3, 8, Grey(46));
    p.Ellipse(32 + side * 15, ay + 15, 3, 3, Rgb(240, 196, 160));
  }
  // head: face and helmet
  p.Ellipse(32, 20 + bob, 11, 11, Grey(12));
  p.Ellipse(32, 20 + bob, 10, 10, Grey(48));
  p.Rect(25, 18 + bob, 39, 27 + bob, Rgb(240, 196, 160));
  p.Rect(24, 15 + bob, 40, 17 + bob, Grey(60));
  p.Rect(28, 21 + bob, 29, 23 + bob, Rgb(32, 48, 120));
  p.Rect(35, 21 + bob, 36, 23 + bob, Rgb(32, 48, 120));
  p.Rect(30, 25 + bob, 34, 25 + bob, Rgb(176, 80, 72));
  p.Rect(31, 6 + bob, 33, 10 + bob, Rgb(200, 40, 48));  // plume
  return p;
}

Picture Slime(int frame) {
  Picture p(48, 40);
  static const double squash[] = {1.0, 0.85, 0.75, 0.85, 1.0, 1.1};
  const double s = squash[frame % 6];
  // The width grows as the height shrinks, keeping rx * rx * ry constant. At 0.75 the radii are
  // about 19.6 and 9.75, and cy moves to 28.25 so that the body's bottom stays at 38.
  const double ry = 13 * s, rx = 17 / std::sqrt(s);
  const double cy = 38 - ry;
  p.Ellipse(24, cy, rx + 1, ry + 1, Rgb(16, 72, 24));
  p.Ellipse(24, cy, rx, ry, Rgb(64, 184, 72));
  p.Ellipse(24, cy + ry * 0.35, rx * 0.8, ry * 0.5, Rgb(40, 144, 56));
  p.Ellipse(18, cy - ry * 0.45, 4, 3, Rgb(200, 248, 200));
  p.Rect(17, static_cast<int>(cy - 2), 19, static_cast<int>(cy + 2), Rgb(16, 24, 16));
  p.Rect(29, static_cast<int>(cy - 2), 31, static_cast<int>(cy + 2), Rgb(16, 24, 16));
  return p;
}

std::vector<std::uint8_t> SparkFrame(int frame) {
  std::vector<std::uint8_t> out;
  static const int hues[8][3] = {{255, 240, 200}, {255, 200, 64}, {255, 128, 32}, {240, 64, 32},
                                 {200, 48, 160},  {96, 96, 255},  {64, 200, 255}, {255, 255, 255}};
  for (int layer = 0; layer < 8; ++layer) {
    Picture p(64, 64);
    // Frame 2, layer 4 has r = 4 + 10 + 10 = 24 and a ring from 24 up to 28. In late frames the
    // outer rings pass the canvas edge and are clipped.
    const double r = 4 + frame * 5 + layer * 2.5;
    p.Ring(32, 32, r, r + 3 + layer % 3, Rgb(hues[layer][0], hues[layer][1], hues[layer][2]));
    if (layer == 7)
      p.Ellipse(32, 32, std::max(1.0, 8.0 - frame * 1.5), std::max(1.0, 8.0 - frame * 1.5), Rgb(255, 255, 255));
    // eight rays on the middle layers
    if (layer >= 3 && layer <= 5)
      for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265 / 4 + frame * 0.2;
        for (double t = r * 0.5; t < r * 1.2; t += 0.5)
          p.Set(static_cast<int>(32 + t * std::cos(a)), static_cast<int>(32 + t * std::sin(a)), Rgb(255, 230, 120));
      }
    std::vector<std::uint8_t> runs = Runs(p);
    // A drawn picture has at least one pixel and so at least 8 bytes; six bytes with length 0 can
    // only be the placeholder from Runs.
    if (runs.size() == 6 && runs[4] == 0 && runs[5] == 0) runs.clear();  // an empty layer has no records
    // Written for an empty layer too, as 0, so a frame has eight counts.
    PutU32(out, static_cast<std::uint32_t>(runs.size() / 2));
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return out;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write, and an error while
  // flushing counts as failure.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  std::vector<std::vector<std::uint8_t>> knight, slime;
  for (int i = 0; i < 8; ++i) knight.push_back(Runs(Knight(i)));
  for (int i = 0; i < 6; ++i) slime.push_back(Runs(Slime(i)));
  std::vector<std::uint8_t> spark;
  // Frame count, width and height, with no offset table: the frames follow directly. The 6 must
  // match the loop below.
  PutU32(spark, 6);
  PutU32(spark, 64);
  PutU32(spark, 64);
  for (int i = 0; i < 6; ++i) {
    const auto f = SparkFrame(i);
    spark.insert(spark.end(), f.begin(), f.end());
  }
  // Stops at the first file that fails, leaving those already written in place.
  const bool ok = Write(dir + "/hero.gra", SprContainer(64, 80, knight)) &&
                  Write(dir + "/slime.spr", SprContainer(48, 40, slime)) && Write(dir + "/spark.eft", spark);
  if (!ok) {
    std::fprintf(stderr, "make_samples: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
