/*
 * Reads one picture, from a file or standard input, and holds it against the canvas size before it
 * can be encoded. ReadPicture fills a Pending in stages: the bytes and the PNG or BMP choice
 * first, then CheckPng, which also decodes the pixels, or CheckBitmap, which leaves them in the
 * bytes. A stage that fails prints its cause and returns false, and what it has already put in the
 * Pending stays there, so use the Pending only after true. ParseColour stands apart and turns a
 * colour given as text into a number.
 */
#include "tools/vask/import_picture.h"

#include <cstdio>

#include "core/open.h"
#include "editor/bitmap_check.h"
#include "editor/import.h"
#include "editor/open.h"
#include "format/canvas_geometry.h"
#include "format/render.h"
#include "tools/vask/causes.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"
#include "tools/vask/stdio.h"

namespace vask::cli {

namespace {

// The position a file dialog would report for the extension (0: none).
int ExtensionPosition(const tstring& path) {
  // The dot has to come after the last slash or backslash, or a folder's dot would pass for an
  // extension: "x.bmp" gives 2, the index of the b, while "a.b/pic" gives 0. The result is one
  // past the dot, so 0 is free to mean none.
  const std::size_t slash = path.find_last_of(TX("/\\"));
  const std::size_t name = slash == tstring::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  return (dot != tstring::npos && dot >= name) ? static_cast<int>(dot + 1) : 0;
}

bool IsPngExtension(const tstring& path) {
  const int at = ExtensionPosition(path);
  // Exactly three characters must follow the dot, which also keeps the three index reads below
  // inside the string.
  if (at <= 0 || path.size() - static_cast<std::size_t>(at) != 3) return false;
  return FoldAscii(path[at]) == 'p' && FoldAscii(path[at + 1]) == 'n' && FoldAscii(path[at + 2]) == 'g';
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// A picture on standard input: whole, and a PNG or a BMP by its first bytes
// (it has no extension to go by).
bool ReadStdinPicture(const Pair& pair, Pending& out) {
  // The format is known only once the bytes are here, so the read runs under the larger PNG limit,
  // and a BMP is held to its own smaller limit afterwards.
  std::string cause;
  const StdinRead r = ReadStandardInput(kMaxPngFileSize, out.bytes, cause);
  if (r != StdinRead::ok) {
    FileProblem(kStandardInputName, StdinCause(r, kMaxPngFileSize, cause));
    return false;
  }
  // The length of the magic comes from its terminating zero. That works because the PNG signature
  // has no zero byte, so all eight bytes are compared.
  out.png = StartsWith(out.bytes, "\x89PNG\r\n\x1a\n");
  if (!out.png && !StartsWith(out.bytes, "BM")) {
    FileProblem(kStandardInputName, "not a BMP or PNG picture (frame " + std::to_string(pair.frame) + ")");
    return false;
  }
  if (!out.png && out.bytes.size() > kBmpBufferSize) {
    FileProblem(kStandardInputName, "a BMP of more than 2097152 bytes, more than Vaskmend reads");
    return false;
  }
  return true;
}

// A picture file read whole, as Vaskmend reads a BMP: its extension, its
// size, one read.
bool ReadPictureFile(const Pair& pair, const tstring& path, const tstring& shown, Pending& out) {
  out.png = IsPngExtension(path);
  if (!out.png && !IsBmpExtension(path.c_str(), ExtensionPosition(path))) {
    FileProblem(pair.image, "the name does not end in .bmp or .png");
    Refusal(EditorRefusalText(OpenFailure::extension, shown.c_str()));
    return false;
  }
  FileError error = FileError::none;
  InputFile file = InputFile::Open(path.c_str(), &error);
  std::uint64_t size = 0;
  // Size, identity and bytes all come from the one open file, so they describe the same file even
  // if the name is given to another meanwhile.
  if (!file.IsOpen() || !file.Size(size, &error) || !file.Info(out.identity)) {
    FileProblem(pair.image, ReadCause(pair.image, error));
    Refusal(error == FileError::notRegularFile ? NotRegularFileText(shown.c_str()) : ReadFailedText(shown.c_str()));
    return false;
  }
  // The limit is checked before the buffer is resized, so the file's size cannot demand more than
  // 16 MiB of memory for a PNG or kBmpBufferSize for a BMP.
  const std::uint64_t limit = out.png ? kMaxPngFileSize : kBmpBufferSize;
  if (size > limit) {
    FileProblem(pair.image, "the file is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                                (out.png ? " a PNG of a canvas may have" : " Vaskmend reads"));
    if (!out.png) Refusal(ImportTooLargeText(shown.c_str()));
    return false;
  }
  out.bytes.resize(static_cast<std::size_t>(size));  // read over whole: kept from the last picture, not cleared
  if (!file.ReadAll(out.bytes, size, &error)) {
    FileProblem(pair.image, ReadCause(pair.image, error));
    Refusal(ReadFailedText(shown.c_str()));
    return false;
  }
  return true;
}

// A PNG's size and pixels, checked against the canvas w x h; `label` names
// it in messages.
bool CheckPng(const std::string& label, const tstring& shown, int w, int h, Pending& out) {
  std::uint32_t pw = 0, ph = 0;
  // The size is read on its own first, so a picture that cannot fit the canvas is refused before
  // its pixels are decoded.
  if (!pictures::PngSize(out.bytes, pw, ph)) {
    FileProblem(label, "not a PNG file");
    return false;
  }
  // This test comes before the casts to int below: the sizes are unsigned 32-bit values, and one
  // beyond the range of int would come out wrong in the mismatch message.
  if (pw > kMaxCanvasWidth || ph > kMaxCanvasHeight) {
    FileProblem(label, "the picture is too large: " + std::to_string(pw) + " x " + std::to_string(ph) +
                           " pixels, and a canvas is at most " + std::to_string(kMaxCanvasWidth) + " x " +
                           std::to_string(kMaxCanvasHeight));
    return false;
  }
  if (pw != static_cast<std::uint32_t>(w) || ph != static_cast<std::uint32_t>(h)) {
    // A PNG of the wrong size borrows the BMP check's fault record, so both formats are refused in
    // the same words.
    BitmapCheck mismatch;
    mismatch.fault = BitmapFault::sizeMismatch;
    mismatch.width = static_cast<int>(pw);
    mismatch.height = static_cast<int>(ph);
    FileProblem(label, BitmapFaultCause(mismatch, w, h));
    Refusal(BitmapRefusalText(mismatch, shown.c_str(), w, h));
    return false;
  }
  if (const pictures::PngReport r = pictures::DecodePng(out.bytes, w, h, out.picture); !r.Ok()) {
    FileProblem(label, pictures::PngFaultText(r));
    return false;
  }
  return true;
}

}  // namespace

// `out` may still hold the previous picture. The identity is cleared here because the standard
// input path never sets it. `check` is renewed only for a BMP and `picture` only for a PNG, so
// look at `out.png` before using either.
bool ReadPicture(const Pair& pair, const EditorState& s, Pending& out) {
  out.pair = pair;
  out.fromStdin = IsStandardStream(pair.image);
  out.identity = FileInfo{};
  tstring path, shown;
  if (out.fromStdin) {
    shown = TX("-");
    if (!ReadStdinPicture(pair, out)) return false;
  } else {
    const auto pathText = PathText(pair.image);
    if (!pathText) {
      RefuseName(pair.image);
      return false;
    }
    path = *pathText;
    shown = ShownText(pair.image, path);  // the name in texts
    if (!ReadPictureFile(pair, path, shown, out)) return false;
  }
  const std::string label = out.fromStdin ? kStandardInputName : pair.image;
  const int w = s.left.width, h = s.left.height;
  if (out.png) return CheckPng(label, shown, w, h, out);
  out.check = CheckBitmap(out.bytes, w, h);
  if (out.check.fault != BitmapFault::none) {
    FileProblem(label, BitmapFaultCause(out.check, w, h));
    Refusal(BitmapRefusalText(out.check, shown.c_str(), w, h));
    return false;
  }
  return true;
}

std::optional<std::int32_t> ParseColour(std::string text) {
  if (text == "none") return -1;
  // The colour F1 and `vask render` paint where no run draws.
  if (text == "background") return static_cast<std::int32_t>(BackgroundByte(false, 0) * 0x010101u);
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  // Six digits keep the value at or below 0xFFFFFF, so it neither overflows nor meets the -1 that
  // means none. "#0A10FF" loses its # and gives 659711.
  if (text.size() != 6) return std::nullopt;
  std::int32_t v = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace vask::cli
