#include "format/blend.h"

#include <gtest/gtest.h>

namespace vask {
namespace {

// The blend as written, with plain division, for every byte below, every
// layer byte and each weight of the table: the renderer's loops are held
// to BlendByte, so BlendByte is held to the rule.
TEST(BlendByte, IsTheWeightedMeanRoundedDownForEveryWeightOfTheTable) {
  for (int layer = 0; layer < kEftLayers; ++layer)
    for (std::uint32_t w : {kLayerAlphaTable.redBlueWeight[layer], kLayerAlphaTable.greenWeight[layer]})
      for (std::uint32_t below = 0; below < 256; ++below)
        for (std::uint32_t l = 0; l < 256; ++l)
          ASSERT_EQ(BlendByte(below, l, w), ((255 - w) * below + w * l) / 255)
              << "layer " << layer << " weight " << w << " below " << below << " layer byte " << l;
}

TEST(BlendLayerPixel, BlendsRedAndBlueByOneWeightAndGreenByTheOther) {
  // Layer 0 over dark grey: red and blue stay, green moves 4/255 of the way.
  EXPECT_EQ(BlendLayerPixel(0x202020, 0xFFFFFF, 0), 0x202320u);
  // Layer 7 (198, 199) of pure red over pure blue.
  EXPECT_EQ(BlendLayerPixel(0x0000FF, 0xFF0000, 7), (198u << 16) | (57u));
  EXPECT_EQ(LayerMaskColour(7), 0xC6C7C6u);
  EXPECT_EQ(LayerMaskColour(0), 0x000400u);
}

}  // namespace
}  // namespace vask
