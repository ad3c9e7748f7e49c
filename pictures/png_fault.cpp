// The words for every PNG fault, whichever codec found it, so a damaged file
// is named alike on Linux and on Windows.
#include <string>

#include "pictures/png.h"

namespace vask::pictures {

// PngFault::none and a fault with no case here both end in the empty string at the bottom, so a
// new fault needs its own case to get any words.
std::string PngFaultText(const PngReport& r) {
  // Widens each number to 64 bits first, so that counts and coordinates of differing integer types
  // all print through one conversion.
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  switch (r.fault) {
    case PngFault::none: break;
    case PngFault::notPng: return "not a PNG file";
    case PngFault::badChunkChecksum: return "the PNG is damaged: a chunk's checksum (CRC) does not match its data";
    case PngFault::cutShort: return "the PNG is cut short: the file ends before its IEND chunk";
    case PngFault::brokenPixelData: return "the PNG is damaged: its compressed pixel data is broken";
    case PngFault::pixelDataCut:
      return "the PNG is damaged: its compressed pixel data stops before its checksum (Adler-32)";
    case PngFault::badPixelChecksum:
      return "the PNG is damaged: the checksum (Adler-32) of its pixel data does not match";
    case PngFault::tooLarge: return "the picture is too large";
    case PngFault::tooMuchExtraData:
      // Both numbers come from the constants DecodePng hands libspng on Linux, so the text follows
      // when a limit changes.
      return "the PNG carries more extra data (text, colour profile, ...) than vask reads: more than " +
             n(kPngChunkSizeLimit) + " bytes in one chunk or " + n(kPngChunkCacheLimit) + " in all, once decompressed";
    // The same bound as 0x7FFFFFFF in the Windows CheckChunks; the two must agree.
    case PngFault::chunkTooLong: return "the PNG is damaged: a chunk claims more than 2147483647 bytes";
    // Position and index count from 0: index 16 is the first one outside a 16-colour palette.
    case PngFault::paletteIndexOutside:
      return "the PNG is damaged: pixel (" + n(r.x) + ", " + n(r.y) + ") uses palette index " + n(r.index) +
             ", past the end of its " + n(r.entries) + "-colour palette";
    case PngFault::outOfMemory: return "out of memory";
    case PngFault::noPicture: return "no picture to encode";
    case PngFault::codecMissing: return "the Windows Imaging Component is not available";
    // codecText holds the codec's own description, set by libspng's or WIC's error path.
    case PngFault::damaged: return "the PNG is damaged: " + r.codecText;
    case PngFault::notEncoded: return "the PNG could not be encoded: " + r.codecText;
  }
  return {};
}

}  // namespace vask::pictures
