/*
 * Puts a failed open, read or BMP check into one English phrase and returns it; printing is left
 * to the caller. Causes that come from the file system go through ReadCause, which asks IsFolder
 * about the path only when the code is notRegularFile. The two switches fall through to "refused"
 * for a value that matches no case.
 */
#include "tools/vask/causes.h"

#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

// ReadCause returns this text and OpenFailureCause compares with it to recognise a folder, so both
// have to use the one constant.
constexpr const char* kFolderCause = "it is a folder, not a file";

std::string Size(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

std::string ReadCause(const std::string& path, FileError errorCode) {
  if (errorCode == FileError::notRegularFile && IsFolder(path)) return kFolderCause;
  if (errorCode == FileError::none) return "it could not be read whole";
  return FileErrorText(errorCode);
}

std::string OpenFailureCause(OpenFailure failure, FileError errorCode, int frameLimit, const std::string& path) {
  switch (failure) {
    case OpenFailure::none: return {};
    case OpenFailure::extension: return "the name does not end in .spr, .gra or .eft (--kind names the kind)";
    case OpenFailure::cannotOpen:
    case OpenFailure::notRegularFile: {
      const std::string cause = ReadCause(path, errorCode);
      // Only a folder gets the hint. The comparison is by content, since `cause` is a std::string.
      return cause == kFolderCause ? cause + " (--recursive takes the containers in a folder)" : cause;
    }
    // The size, canvas and path limits are spelled out in these texts and must be kept in step by
    // hand; only the frame limit is passed in.
    case OpenFailure::tooLarge: return "the file is larger than the 2097152 bytes the programs open";
    case OpenFailure::readFailed:
      return errorCode == FileError::none ? "the file could not be read whole"
                                          : "the file could not be read: " + FileErrorText(errorCode);
    case OpenFailure::badSignature: return "not a container of this kind: its first bytes are not 00 00 01 01";
    case OpenFailure::badFrameCount:
      return "its frame count is not 1 to " + std::to_string(frameLimit) + " (the header's count)";
    case OpenFailure::badCanvasSize: return "its canvas is not 1-800 x 1-600 pixels";
    case OpenFailure::badFrameOffsets:
      return "its frame table does not fit the file (a frame ends before it starts or past the end)";
    case OpenFailure::pathTooLong: return "the path is longer than the 259 characters the program holds";
  }
  return "refused";
}

std::string BitmapFaultCause(const BitmapCheck& check, int w, int h) {
  switch (check.fault) {
    case BitmapFault::none: return {};
    case BitmapFault::badSignature: return "not a BMP file: it does not start with \"BM\" and a whole header";
    case BitmapFault::badBitCount:
      return "a BMP of " + std::to_string(check.bitCount) + " bits a pixel; Vaskmend reads 4, 8 and 24";
    case BitmapFault::compressed: return "a compressed BMP; Vaskmend reads uncompressed ones";
    case BitmapFault::sizeMismatch:
      // The only case that uses w and h.
      return "the picture is " + Size(check.width, check.height) + " pixels, the canvas " + Size(w, h);
    case BitmapFault::truncatedPixels: return "the file ends before its pixel rows do";
  }
  return "refused";
}

}  // namespace vask::cli
