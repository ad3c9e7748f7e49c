/*
 * Encodes a picture's pixels into s.encoded and words the outcome, with or without a box. The word
 * count and byte end stored here limit what EncodedRuns later hands out, so they must change
 * together with the runs.
 */
#include "editor/encoder.h"

#include <algorithm>

namespace vask {

EncodeOutcome EncodeBitmapFrame(EditorState& s, std::span<const std::uint8_t> pixels, std::int32_t transparent,
                                int width, int height, int bitCount) {
  const EncodeResult r = EncodeRuns(pixels, width, height, bitCount, s.palette, transparent, s.encoded.runs);
  if (r.wordCount > 0) {
    s.encoded.wordCount = r.wordCount;
    s.encoded.end = r.end;
    // The runs are already stored; this count only picks the words.
    if (r.transparentPixels == 0)
      return {TX("無描画領域はありません。\nno pixel is transparent"), TX("無描画領域なし")};
    return {Format(TX("%dピクセルが無描画領域となりました。\n%d pixels are transparent"),
                   {r.transparentPixels, r.transparentPixels}),
            TX("無描画領域あり")};
  }
  // Nothing opaque: the frame is the one record of three zero words.
  const std::size_t empty = std::min<std::size_t>(6, s.encoded.runs.size());
  // Three 16-bit words take 6 bytes, giving wordCount 3 and end 6; a shorter buffer is zeroed only
  // as far as it reaches.
  std::fill_n(s.encoded.runs.begin(), empty, std::uint8_t{0});
  s.encoded.wordCount = static_cast<std::int32_t>(empty / 2);
  s.encoded.end = empty;
  return {TX("全てのピクセルが無描画領域の空っぽ画像を読み込みました。\nall pixels are transparent"), TX("空です")};
}

void EncodeBitmap(EditorState& s, Ui& ui, std::span<const std::uint8_t> pixels, std::int32_t transparent, int width,
                  int height, int bitCount) {
  const EncodeOutcome o = EncodeBitmapFrame(s, pixels, transparent, width, height, bitCount);
  ui.MessageBox(s.mainWindow, o.text.c_str(), o.caption, kMbIconInformation);
}

std::span<const std::uint8_t> EncodedRuns(const EncodedFrame& encoded) {
  const std::size_t words = encoded.wordCount > 0 ? static_cast<std::size_t>(encoded.wordCount) : 0;
  // The smallest limit wins, so the span stays inside the buffer: count 3 with end 6 gives 6
  // bytes, a count of zero or less gives none.
  return {encoded.runs.data(), std::min({2 * words, encoded.end, encoded.runs.size()})};
}

}  // namespace vask
