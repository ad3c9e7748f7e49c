#if !defined(_WIN32)
#include "tools/vask/sheet_compressor.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/files.h"
#include "tools/vask/workers.h"

namespace vask::cli {

namespace {

// The rows compressed as one piece: enough pieces to keep every worker
// busy, few enough that their joins cost nothing.
constexpr std::size_t kBandBytes = 1u << 20;
// Grid rows in memory at once, drawn and waiting or being compressed.
constexpr std::size_t kRowsInFlight = 3;

}  // namespace

SheetCompressor::SheetCompressor(const pictures::PngBandCoder& coder, int cellHeight, std::size_t rowBytes, int workers)
    : coder_(coder), cellHeight_(cellHeight), rowBytes_(rowBytes) {
  const int share = std::max(workers, 1);
  bandRows_ = std::clamp(static_cast<int>(kBandBytes / rowBytes), 1, std::max(1, (cellHeight + share - 1) / share));
  spare_.reserve(2);  // a row drawn while one is compressed: more are not reused
  StartWorkers(
      static_cast<unsigned>(std::max(workers, 0)), [this] { Work(); }, threads_);
}

SheetCompressor::~SheetCompressor() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool SheetCompressor::Compress(const Band& band, pictures::PngBandPiece& piece) const {
  const int h = cellHeight_;
  const int top = band.gridRow * h + band.y;  // in the sheet
  // Only this grid row and the one before are at hand.
  const int context = std::min({top, coder_.ContextRows(), band.y + h});
  std::vector<std::uint8_t> above(static_cast<std::size_t>(context) * rowBytes_);
  for (int k = 0; k < context; ++k) {
    const int at = band.y - context + k;
    const std::uint8_t* from = at >= 0 ? band.row->data() + static_cast<std::size_t>(at) * rowBytes_
                                       : band.above->data() + static_cast<std::size_t>(h + at) * rowBytes_;
    std::copy_n(from, rowBytes_, above.data() + static_cast<std::size_t>(k) * rowBytes_);
  }
  const auto rows = std::span(*band.row).subspan(static_cast<std::size_t>(band.y) * rowBytes_,
                                                 static_cast<std::size_t>(band.rows) * rowBytes_);
  return coder_.CompressBand(above, rows, top, band.rows, piece);
}

std::vector<std::uint8_t> SheetCompressor::SpareRow() {
  std::lock_guard<std::mutex> lock(spareMutex_);
  if (spare_.empty()) return {};
  std::vector<std::uint8_t> row = std::move(spare_.back());
  spare_.pop_back();
  return row;
}

void SheetCompressor::Push(std::vector<std::uint8_t> gridRow) {
  // The last band done with the row gives its buffer back for a later row.
  const Row row(new std::vector<std::uint8_t>(std::move(gridRow)), [this](std::vector<std::uint8_t>* done) noexcept {
    const std::unique_ptr<std::vector<std::uint8_t>> owned(done);
    std::lock_guard<std::mutex> lock(spareMutex_);
    if (spare_.size() < spare_.capacity()) spare_.push_back(std::move(*owned));
  });
  const int r = gridRows_++;
  std::unique_lock<std::mutex> lock(mutex_);
  // Each band holds its grid row: the rows in memory are those of the
  // bands still to do.
  changed_.wait(lock, [&] {
    return threads_.empty() ||
           pending_ * static_cast<std::size_t>(bandRows_) < kRowsInFlight * static_cast<std::size_t>(cellHeight_);
  });
  for (int y = 0; y < cellHeight_; y += bandRows_) {
    Band band{row, previous_, r, y, std::min(bandRows_, cellHeight_ - y), pieces_.size()};
    pieces_.emplace_back();
    ++pending_;
    if (!threads_.empty()) {
      queue_.push_back(std::move(band));
      continue;
    }
    lock.unlock();
    pictures::PngBandPiece piece;
    const bool ok = Compress(band, piece);
    lock.lock();
    pieces_[band.piece] = std::move(piece);
    failed_ = failed_ || !ok;
    --pending_;
  }
  previous_ = row;
  changed_.notify_all();
}

void SheetCompressor::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    Band band = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    pictures::PngBandPiece piece;
    bool ok = false;
    try {
      ok = Compress(band, piece);
    } catch (const std::bad_alloc&) {
      ok = false;  // the band cannot get its memory: the sheet fails
    }
    const std::size_t index = band.piece;
    band = Band{};  // lets go of its rows before the lock is taken
    lock.lock();
    pieces_[index] = std::move(piece);
    failed_ = failed_ || !ok;
    --pending_;
    changed_.notify_all();
  }
}

bool SheetCompressor::Finish(std::vector<pictures::PngBandPiece>& pieces) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == 0; });
  pieces = std::move(pieces_);
  return !failed_;
}

}  // namespace vask::cli
#endif
