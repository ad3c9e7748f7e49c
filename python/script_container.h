#pragma once
// A container as a script holds it: read with the programs' checks, its
// frames drawn as the viewer and the PNG export draw them, frames replaced as
// Vaskmend replaces them, saved through the file layer's atomic writer. All
// of it is the libraries' own code; this only holds the state between calls
// and makes one container safe to use from several threads. The Python
// module (module.cpp) turns these results into objects and exceptions.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "core/container.h"
#include "core/program.h"
#include "platform/files.h"
#include "python/buffers.h"
#include "text/text.h"
#include "core/container_check.h"
#include "core/open.h"
#include "pictures/import_diff.h"

namespace vask::python {

// Why a call was refused: the programs' own text (their boxes' message) and
// the cause in English. Empty: not refused.
struct Refusal {
  std::string message;
  std::string cause;
  bool Refused() const { return !message.empty() || !cause.empty(); }
};

// The switches of a render, checked by the caller: scheme 0-40, phase 0 or
// 1, editor for spr and gra only, layers for eft only.
struct DrawRequest {
  int scheme = 0;
  bool mask = false;
  bool opaque = false;
  int phase = 0;
  bool editor = false;  // Vaskmend's left pane instead of Vaskview's window
  bool layers = false;  // eft: the eight layers one after the other
  bool rgba = false;    // the PNG export's RGBA rows instead of the canvas
};

// What a render drew: `count` pictures of `pictureBytes` each, one after the
// other. The canvas (rgb) is the BMP's bottom-up BGR pixel area with
// geometry.rowStride bytes a row; rgba is top-down rows of width × 4.
struct Drawing {
  std::unique_ptr<Buffer> bytes;
  CanvasGeometry geometry;
  int count = 1;
  std::size_t pictureBytes = 0;
};

// A frame's place in the container, as vask info shows it.
struct FrameEntry {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::array<std::uint32_t, kEftLayers> layerWords{};  // eft only
};

// A picture to put in place of a frame: top-down rows, 3 (RGB, keyed by the
// transparent colour) or 4 (RGBA, alpha 0 left out) bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> pixels;
};

class ScriptContainer {
 public:
  ScriptContainer();
  ~ScriptContainer();
  ScriptContainer(const ScriptContainer&) = delete;
  ScriptContainer& operator=(const ScriptContainer&) = delete;

  // Reads the file `nativePath` (the file system's bytes) as Vaskview opens
  // it; `kind` unset: the extension's. The file is let go once read.
  static Refusal Open(const std::string& nativePath, std::optional<SpriteKind> kind,
                      std::unique_ptr<ScriptContainer>& out);
  // The same checks on bytes in memory, which are copied.
  static Refusal Load(std::span<const std::uint8_t> bytes, SpriteKind kind, std::unique_ptr<ScriptContainer>& out);

  // What does not change after the read.
  SpriteKind Kind() const { return kind_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int FrameCount() const { return frameCount_; }

  // What a replace changes, read under the container's lock.
  std::uint32_t Length() const;
  bool Modified() const;
  // The path read from or saved to, as the file system's bytes (none from Load).
  std::optional<std::string> NativePath() const;
  FrameEntry Entry(int frame) const;
  std::vector<std::uint8_t> FrameData(int frame) const;
  std::vector<std::uint8_t> Bytes() const;

  // Draws `frame` (0-based, below FrameCount()). Refused only for an editor
  // render of more frames than Vaskmend opens, or for want of memory.
  Refusal Draw(int frame, const DrawRequest& request, Drawing& out) const;

  // Vaskmend's refusal of a picture that is not of the canvas's size.
  Refusal PictureFits(int width, int height) const;

  // Puts `picture` in place of `frame` (spr and gra only), as vask import
  // puts a PNG of those pixels there; `transparent` is 0xRRGGBB or -1 for
  // none. The report is vask import's.
  Refusal Replace(int frame, const Picture& picture, std::int32_t transparent, pictures::ImportDiff& report);

  // Writes the container to `nativePath` (none: the path it has), holding
  // the target up to `waitMilliseconds` long; a target that is the file
  // read and has changed since is refused unless `force`.
  Refusal Save(const std::optional<std::string>& nativePath, bool force, int waitMilliseconds);

  // vask check's problems of the bytes as they stand.
  std::vector<Problem> Check() const;

 private:
  Refusal SizeRefusal(int width, int height) const;  // under the lock
  // Takes a checked probe as the container's bytes, as an open commits it.
  void Adopt(std::vector<std::uint8_t>& probe, const ProbeResult& r, SpriteKind kind, const tstring& pathText);

  // Renders share the container, a replace or a save has it alone.
  mutable std::shared_mutex lock_;
  SpriteKind kind_ = SpriteKind::spr;
  int width_ = 0;
  int height_ = 0;
  int frameCount_ = 0;
  SpriteFile file_;
  std::optional<std::string> path_;
  tstring pathText_;   // the same in the build's text, for the programs' messages
  FileInfo identity_;  // the file as read or last written
  bool identityKnown_ = false;
  bool modified_ = false;
  // Made at the first replace: the encoder's state and the report's tables.
  std::unique_ptr<EditorState> editor_;
  std::unique_ptr<pictures::ImportDiffer> differ_;
};

}  // namespace vask::python
