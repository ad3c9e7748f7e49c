#pragma once
// A sheet's PNG compressed while its cells are still being drawn: each grid
// row handed over is cut into bands that worker threads compress as they
// come free, so drawing (on the calling thread, which owns the renderer) and
// compressing overlap, no band waits for another, and a grid row's memory
// goes once its bands and the next row's first band are done.
#if !defined(_WIN32)
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pictures/png_bands.h"

namespace vask::cli {

class SheetCompressor {
 public:
  // A sheet of rowBytes-byte rows in grid rows of `cellHeight` rows each.
  // Compressed on `workers` threads (none: on the caller's).
  SheetCompressor(const pictures::PngBandCoder& coder, int cellHeight, std::size_t rowBytes, int workers);
  ~SheetCompressor();
  SheetCompressor(const SheetCompressor&) = delete;
  SheetCompressor& operator=(const SheetCompressor&) = delete;

  // The next grid row. Waits while three are still being compressed, so
  // memory stays bounded. Without worker threads it compresses the row
  // itself.
  void Push(std::vector<std::uint8_t> gridRow);
  // Waits for every band; the file's pieces in order, or false when one
  // could not be compressed.
  bool Finish(std::vector<pictures::PngBandPiece>& pieces);
  // A buffer for the next grid row: one whose bands are done when there is
  // one, since a fresh row of some 20 MiB costs the first touch of every
  // page again (more system time than the drawing).
  std::vector<std::uint8_t> SpareRow();

 private:
  using Row = std::shared_ptr<const std::vector<std::uint8_t>>;
  struct Band {
    Row row, above;  // its grid row and the one before (for the context)
    int gridRow = 0, y = 0, rows = 0;
    std::size_t piece = 0;
  };
  void Work();
  bool Compress(const Band& band, pictures::PngBandPiece& piece) const;

  const pictures::PngBandCoder& coder_;
  int cellHeight_;
  std::size_t rowBytes_;
  int bandRows_;
  int gridRows_ = 0;  // pushed so far
  // Before the rows, so that it outlives every row that goes back to it.
  std::mutex spareMutex_;
  std::vector<std::vector<std::uint8_t>> spare_;
  Row previous_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Band> queue_;
  std::vector<pictures::PngBandPiece> pieces_;
  std::size_t pending_ = 0;  // bands not yet compressed
  bool failed_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vask::cli
#endif
