/*
 * Puts one picture at a time into the viewer's shared canvas and hands it on as rows or as a BMP
 * file. Whole frames take the viewer's render path, single eft layers are cut out and drawn
 * directly. Both end in the same canvas, so a picture must be taken out before the next draw
 * replaces it.
 */
#include "tools/vask/frame_pictures.h"

#include "core/container.h"
#include "core/export.h"
#include "core/render.h"
#include "format/blend.h"
#include "pictures/composite.h"
#include "tools/vask/naming.h"

namespace vask::cli {

std::span<const std::uint8_t> FramePictures::Draw(int frame, int layer) {
  const std::span<const std::uint8_t> bytes = FrameBytes(s_.file, frame);
  if (layer >= 0) {
    // The returned span points into single_, so it holds only until the next single layer is
    // drawn.
    single_ = pictures::SingleLayerFrame(bytes, layer);
    DrawFrame(std::span(s_.pane.canvas).subspan(kBmpHeaderBytes), s_.geometry, single_, mode_);
    // The canvas no longer holds a whole frame; without this reset, asking for the earlier frame
    // again would return the layer's pixels.
    current_ = -1;
    return single_;
  }
  if (current_ != frame) {
    // F1 renders with phase 0 before it saves.
    s_.view.currentFrame = frame;
    RenderFrame(s_, ui_, 0);
    current_ = frame;
  }
  return bytes;
}

void FramePictures::Rows(int frame, int layer, bool alpha, std::vector<std::uint8_t>& rows) {
  const std::span<const std::uint8_t> bytes = Draw(frame, layer);
  pictures::PictureRows(std::span<const std::uint8_t>(s_.pane.canvas).subspan(kBmpHeaderBytes), s_.geometry, bytes,
                        mode_, alpha, rows);
}

std::span<const std::uint8_t> FramePictures::CanvasFile() const { return CanvasFileBytes(s_.pane); }

std::string PictureName(const std::string& containerArg, int frame, int layer) {
  std::string ignored;
  const auto pattern = ParseNamePattern(layer >= 0 ? kDefaultLayerNamePattern : kDefaultNamePattern, ignored);
  return ExpandName(*pattern, StemOf(containerArg), frame, layer, ".png");
}

std::vector<std::string> LayerNames(SpriteKind kind, const std::string& containerArg) {
  if (kind != SpriteKind::eft) return {StemOf(containerArg)};
  std::vector<std::string> names;
  for (int l = 0; l < kEftLayers; ++l)
    names.push_back("layer " + std::to_string(l) + " (red/blue " + std::to_string(kLayerAlphaTable.redBlueWeight[l]) +
                    ", green " + std::to_string(kLayerAlphaTable.greenWeight[l]) + ")");
  return names;
}

}  // namespace vask::cli
