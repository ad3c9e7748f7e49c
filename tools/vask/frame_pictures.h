#pragma once
// The pictures `vask export` makes of a container's frames, drawn one at a
// time into the viewer's canvas exactly as the PNG export draws them: the
// viewer's render in blink phase 0 (F1's), or one eft layer drawn alone
// with its own blend weights, then the rows of pictures/composite.h. Every
// export (picture files, sheets, documents) takes its pictures from here.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/program.h"
#include "format/render.h"

namespace vask::cli {

class FramePictures {
 public:
  // `s` holds the opened container; `mode` the switches it is drawn with.
  FramePictures(ViewerState& s, const DrawMode& mode) : s_(s), mode_(mode) {}

  int Width() const { return s_.geometry.width; }
  int Height() const { return s_.geometry.height; }

  // Draws frame `frame` (0-based), or only eft layer `layer` of it (-1 for
  // the whole frame), into the canvas, and returns the frame bytes drawn.
  // A frame drawn last time is not drawn again.
  std::span<const std::uint8_t> Draw(int frame, int layer);
  // Then its rows: top-down RGB, or RGBA with `alpha`.
  void Rows(int frame, int layer, bool alpha, std::vector<std::uint8_t>& rows);

  // The canvas as the viewer's F1 saves it, after Draw.
  std::span<const std::uint8_t> CanvasFile() const;

 private:
  ViewerState& s_;
  DrawMode mode_;
  NullUi ui_;
  int current_ = -1;  // the whole frame in the canvas, or -1
  std::vector<std::uint8_t> single_;
};

// The name the PNG export gives frame `frame` (1-based) of the container
// `containerArg`, or its eft layer `layer` (-1: the whole frame): hero_03.png,
// spark_02_layer5.png. Sheets name their cells so.
std::string PictureName(const std::string& containerArg, int frame, int layer);

// The layers of a sheet's or a document's pictures: spr and gra one, named
// for the container; eft its eight, named for their blend weights.
std::vector<std::string> LayerNames(SpriteKind kind, const std::string& containerArg);

}  // namespace vask::cli
