// The animated GIF of a run of PNG pictures as vask wrote it before frames
// were cropped: every frame whole at (0, 0), disposed to background, the
// same tables and nearest entries (pictures/gif_palette.h). It is what the
// peers in animate_bench.sh are given to optimise, so that they start where
// vask's own optimising starts.
//
//   gif_whole_frames OUT.gif [--alpha] FRAME.png...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "pictures/animation.h"
#include "pictures/gif_palette.h"
#include "pictures/gif_write.h"
#include "pictures/png.h"

using namespace vask::pictures;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gif_whole_frames OUT.gif [--alpha] FRAME.png...\n");
    return 2;
  }
  int first = 2;
  const bool alpha = std::string(argv[2]) == "--alpha";
  if (alpha) ++first;
  std::vector<std::vector<std::uint32_t>> frames;
  int width = 0, height = 0;
  for (int a = first; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    PngPicture p;
    if (DecodePng(file, 65535, 65535, p).fault != PngFault::none) {
      std::fprintf(stderr, "%s: not a PNG\n", argv[a]);
      return 1;
    }
    width = p.width;
    height = p.height;
    std::vector<std::uint32_t> colours(p.rgba.size() / 4);
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = GifColour(p.rgba.data() + 4 * i, alpha);
    frames.push_back(std::move(colours));
  }
  std::unordered_map<std::uint32_t, std::uint32_t> all;
  for (const auto& f : frames)
    for (const std::uint32_t c : f) ++all[c];
  const bool shared = all.size() <= 256;
  GifPalette global;
  if (shared) global = MakeGifPalette(GifHistogram(all.begin(), all.end()));
  std::vector<std::uint8_t> out;
  GifStreamWriter writer(out);
  writer.Begin(width, height, shared ? &global : nullptr);
  for (const auto& f : frames) {
    GifPalette own = global;
    if (!shared) {
      std::unordered_map<std::uint32_t, std::uint32_t> counts;
      for (const std::uint32_t c : f) ++counts[c];
      own = MakeGifPalette(GifHistogram(counts.begin(), counts.end()));
    }
    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    std::vector<std::uint8_t> indices(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
      auto [it, added] = nearest.try_emplace(f[i], std::uint8_t{0});
      if (added) it->second = static_cast<std::uint8_t>(NearestGifIndex(own, f[i]));
      indices[i] = it->second;
    }
    GifFrame frame;
    frame.palette = &own;
    frame.local = !shared;
    frame.width = width;
    frame.height = height;
    frame.delay = GifDelay(kAnimationDefaultFps);
    frame.disposal = GifDisposal::clear;
    frame.transparent = own.transparent;
    frame.indices = indices;
    writer.Frame(frame);
  }
  writer.End();
  std::ofstream(argv[1], std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return 0;
}
