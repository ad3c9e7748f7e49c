#pragma once
// How an .eft layer lays its pixels over what lies below. This is the one
// statement of the rule: the renderer's portable loop, its tables of a
// layer over the plain background, its vector loops (each derived from
// BlendByte and tested against it over every layer) and vask's alpha
// composite all come from here.
#include <array>
#include <cstdint>

#include "format/records.h"

namespace vask {

// Each layer's share in 255ths, for red and blue and for green; the pixel
// below keeps the rest.
struct LayerAlphaTable {
  std::array<std::uint8_t, kEftLayers> redBlueWeight;
  std::array<std::uint8_t, kEftLayers> greenWeight;
};
inline constexpr LayerAlphaTable kLayerAlphaTable = {
    {0, 24, 49, 74, 99, 132, 156, 198},
    {4, 28, 52, 77, 101, 134, 158, 199},
};

// x / 255, exact for every x in 0 … 255 × 255 (checked for each in the tests).
constexpr std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// The rule, one byte: ((255 − w) · below + w · layer) / 255, remainder
// dropped. below, layer and w are bytes.
constexpr std::uint32_t BlendByte(std::uint32_t below, std::uint32_t layer, std::uint32_t weight) {
  return Div255((255 - weight) * below + weight * layer);
}

// A 0x00RRGGBB pixel of layer `layerIndex` over one below it.
constexpr std::uint32_t BlendLayerPixel(std::uint32_t below, std::uint32_t layer, int layerIndex) {
  const std::uint32_t wrb = kLayerAlphaTable.redBlueWeight[layerIndex];
  const std::uint32_t wg = kLayerAlphaTable.greenWeight[layerIndex];
  return (BlendByte((below >> 16) & 255, (layer >> 16) & 255, wrb) << 16) |
         (BlendByte((below >> 8) & 255, (layer >> 8) & 255, wg) << 8) | BlendByte(below & 255, layer & 255, wrb);
}

// What the mask display draws for a layer's pixels: its weights as a colour.
constexpr std::uint32_t LayerMaskColour(int layerIndex) {
  const std::uint32_t rb = kLayerAlphaTable.redBlueWeight[layerIndex];
  const std::uint32_t g = kLayerAlphaTable.greenWeight[layerIndex];
  return (rb << 16) | (g << 8) | rb;
}

}  // namespace vask
