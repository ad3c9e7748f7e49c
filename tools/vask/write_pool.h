#pragma once
// Export's back end: PNG encoding and the atomic writes of finished pictures
// run on a few worker threads while the main thread renders the next frame
// (the renderer and the container stay on the main thread). Results come
// back in submission order. The workers never take the signals that end
// the export; a worker the system refuses means fewer of them, and with
// none (or 0 asked for) Submit writes each picture itself.
//
// Pictures are encoded and written to their temporary files in parallel, but
// put in place (renamed) one after the other in submission order, so a
// failure stops the export exactly there: no picture after the one that
// failed reaches its name (those are returned skipped, their temporaries
// removed).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "text/text.h"

namespace vask::cli {

struct WriteJob {
  std::string path;                 // as given on the command line (the bytes of the name)
  tstring target;                   // the same path in the build's text, byte for byte
  std::vector<std::uint8_t> bytes;  // the file itself, or PNG rows to encode first
  bool encodePng = false;
  bool dryRun = false;  // encoded and measured, never written
  bool alpha = false;
  int width = 0;
  int height = 0;
};

struct WriteResult {
  std::string path;
  FileResult written;       // from the atomic writer
  std::string pngError;     // the PNG codec refused the picture, in words
  bool skipped = false;     // not written: an earlier picture failed
  std::uint64_t bytes = 0;  // the file's size
  bool Ok() const { return written.Ok() && pngError.empty() && !skipped; }
};

class WritePool {
 public:
  // `workers` threads; 0: none, Submit writes each picture on the caller's.
  explicit WritePool(unsigned workers);
  ~WritePool();
  WritePool(const WritePool&) = delete;
  WritePool& operator=(const WritePool&) = delete;

  // Blocks while too many pictures are in flight, so memory stays bounded.
  void Submit(WriteJob job);
  // The next result in submission order: waits for it when `wait`, else
  // nullopt while it is not done. nullopt too when nothing is outstanding.
  std::optional<WriteResult> Next(bool wait);

 private:
  void Work();
  // Encodes and writes one picture, then waits for its turn to put it in place.
  void Write(std::pair<std::size_t, WriteJob>& item, std::vector<std::uint8_t>& encoded);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::size_t, WriteJob>> queue_;
  std::vector<std::optional<WriteResult>> results_;
  std::size_t submitted_ = 0;
  std::size_t delivered_ = 0;
  std::size_t working_ = 0;  // queued or being written: what holds picture memory
  std::size_t written_ = 0;  // pictures whose turn to be written has passed
  bool failed_ = false;      // a picture failed: later ones are skipped
  std::size_t capacity_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::uint8_t> inlineEncoded_;  // Submit's PNG buffer when there is no worker
};

}  // namespace vask::cli
