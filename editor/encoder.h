#pragma once
// The editor's encode of an imported BMP (format/encode.h does the work):
// the runs go into the editor's state and the outcome into a box.
#include <cstdint>
#include <span>

#include "core/program.h"
#include "format/encode.h"
#include "platform/ui.h"

namespace vask {

// What an encode did, as its box tells it.
struct EncodeOutcome {
  tstring text;
  const tchar* caption = nullptr;
};

// Encodes into s.encoded and, for a picture with nothing opaque, stores the
// one record 0, 0, 0. No box: the outcome's words are returned.
EncodeOutcome EncodeBitmapFrame(EditorState& s, std::span<const std::uint8_t> pixels, std::int32_t transparent,
                                int width, int height, int bitCount);

// The same, with the outcome shown in its box (information icon).
void EncodeBitmap(EditorState& s, Ui& ui, std::span<const std::uint8_t> pixels, std::int32_t transparent, int width,
                  int height, int bitCount);

// The runs of the last encode, whole words, as they go into a frame.
std::span<const std::uint8_t> EncodedRuns(const EncodedFrame& encoded);

}  // namespace vask
