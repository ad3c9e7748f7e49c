#pragma once
// An animated GIF read back with giflib and laid frame by frame on a
// canvas as a viewer does: each frame's rectangle drawn but for its
// transparent index, then disposed of as its control block says (kept, or
// its rectangle cleared to transparent). For the tests of the writers.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vask::testing {

struct DecodedAnimation {
  int width = 0, height = 0;
  int loopCount = -1;                                // -1: no loop extension
  std::vector<std::vector<std::uint8_t>> frames;     // RGBA of the whole canvas after each frame
  std::vector<int> delays;                           // GIF: 1/100 s; WebP: end time in ms
  std::vector<std::vector<std::uint32_t>> palettes;  // GIF: the table each frame used
  std::vector<int> transparent;                      // GIF: the transparent index or -1
  std::vector<int> disposal;                         // GIF
  std::vector<int> frameWidth, frameHeight;          // GIF: each frame's rectangle
  std::vector<bool> localTable;                      // GIF: the frame brings its table
  bool globalTable = false;
};

inline int ReadGifFromBytes(GifFileType* gif, GifByteType* to, int length) {
  auto* in = static_cast<std::pair<const std::vector<std::uint8_t>*, std::size_t>*>(gif->UserData);
  const int n =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length), in->first->size() - in->second));
  std::copy_n(in->first->data() + in->second, n, to);
  in->second += static_cast<std::size_t>(n);
  return n;
}

inline DecodedAnimation DecodeGif(const std::vector<std::uint8_t>& file) {
  DecodedAnimation a;
  std::pair<const std::vector<std::uint8_t>*, std::size_t> in{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, ReadGifFromBytes, &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "giflib cannot read it: " << GifErrorString(gif != nullptr ? gif->Error : error);
    if (gif != nullptr) DGifCloseFile(gif, &error);
    return a;
  }
  a.width = gif->SWidth;
  a.height = gif->SHeight;
  a.globalTable = gif->SColorMap != nullptr;
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(a.width) * a.height * 4, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::equal(b.Bytes, b.Bytes + 11, "NETSCAPE2.0") && next.ByteCount == 3 && next.Bytes[0] == 1)
        a.loopCount = next.Bytes[1] | next.Bytes[2] << 8;
    }
    GraphicsControlBlock gcb{};
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    a.delays.push_back(gcb.DelayTime);
    a.transparent.push_back(gcb.TransparentColor);
    a.disposal.push_back(gcb.DisposalMode);
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    a.localTable.push_back(image.ImageDesc.ColorMap != nullptr);
    std::vector<std::uint32_t> palette;
    for (int c = 0; map != nullptr && c < map->ColorCount; ++c)
      palette.push_back(std::uint32_t{map->Colors[c].Red} << 16 | std::uint32_t{map->Colors[c].Green} << 8 |
                        map->Colors[c].Blue);
    a.palettes.push_back(palette);
    const GifImageDesc& d = image.ImageDesc;
    a.frameWidth.push_back(d.Width);
    a.frameHeight.push_back(d.Height);
    EXPECT_LE(d.Left + d.Width, a.width);
    EXPECT_LE(d.Top + d.Height, a.height);
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        std::uint8_t* px = canvas.data() + (static_cast<std::size_t>(y + d.Top) * a.width + x + d.Left) * 4;
        const std::uint32_t c = palette.at(static_cast<std::size_t>(index));
        px[0] = static_cast<std::uint8_t>(c >> 16);
        px[1] = static_cast<std::uint8_t>(c >> 8);
        px[2] = static_cast<std::uint8_t>(c);
        px[3] = 255;
      }
    a.frames.push_back(canvas);
    if (gcb.DisposalMode == DISPOSE_BACKGROUND)
      for (int y = d.Top; y < d.Top + d.Height; ++y)
        std::fill_n(canvas.begin() + (static_cast<std::ptrdiff_t>(y) * a.width + d.Left) * 4, d.Width * 4, 0);
    else
      EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT) << "frame " << i;
  }
  DGifCloseFile(gif, &error);
  return a;
}

}  // namespace vask::testing
