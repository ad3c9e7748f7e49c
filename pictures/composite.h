#pragma once
// Pictures of a frame besides the viewer's BMP: top-down RGB or RGBA rows
// taken from the rendered canvas, real alpha, and single eft layers.
#include <cstdint>
#include <span>
#include <vector>

#include "format/canvas_geometry.h"
#include "format/render.h"

namespace vask::pictures {

// Top-down rows of width × 3 (RGB) or width × 4 (RGBA) bytes from a canvas's
// bottom-up blue-green-red pixel area. `alpha` (width × height, top-down)
// may be empty for RGB.
void CanvasRows(std::span<const std::uint8_t> pixels, const CanvasGeometry& g, std::span<const std::uint8_t> alpha,
                std::vector<std::uint8_t>& rows);

// 255 where a run of the frame draws, 0 where the background shows, top-down.
// Drawn by the renderer itself (mask display), so clipping and the stop at a
// broken record are exactly the viewer's.
void FrameCoverage(std::span<const std::uint8_t> frame, const CanvasGeometry& g, SpriteKind kind,
                   std::vector<std::uint8_t>& alpha);

// An eft frame composited over a transparent background, top-down RGBA.
//
// The rule: each layer is an "over" operation whose share is its blend
// weight. Premultiplied colour starts at 0 and takes every layer pixel with
// the viewer's own blend (BlendLayerPixel, red and blue by their weight,
// green by its weight), which is the viewer's picture over black. Alpha
// starts at 0 and takes each layer pixel as a fully opaque value with the
// green weight: A' = ((255 - wg) × A + wg × 255) / 255. The green weight is
// the larger of each layer's two (by at most 4/255), so a covered pixel
// always has alpha (at least 4) and green composites back exactly over any
// background; red and blue differ from the viewer's blend by at most a few
// levels. The stored colour is the premultiplied one divided by alpha,
// rounded and capped at 255. A pixel no layer covers keeps alpha 0; its
// colour bytes are those of `canvasPixels` (the background the viewer drew).
void CompositeEft(std::span<const std::uint8_t> frame, const CanvasGeometry& g,
                  std::span<const std::uint8_t> canvasPixels, std::vector<std::uint8_t>& rgba);

// An eft frame that holds only layer `layer` of `frame` (the runs the viewer
// would draw for it), the other seven layers empty, so the renderer draws
// that layer alone with its own blend weights.
std::vector<std::uint8_t> SingleLayerFrame(std::span<const std::uint8_t> frame, int layer);

// The PNG rows for a frame already drawn into `canvasPixels` with `mode`:
// RGB as drawn; with `alpha`, alpha 255 where a run draws and 0 elsewhere,
// except for translucent eft (not the mask display), which is composited
// by the rule of CompositeEft.
void PictureRows(std::span<const std::uint8_t> canvasPixels, const CanvasGeometry& g,
                 std::span<const std::uint8_t> frame, const DrawMode& mode, bool alpha,
                 std::vector<std::uint8_t>& rows);

}  // namespace vask::pictures
