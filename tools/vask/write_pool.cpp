#include "tools/vask/write_pool.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/workers.h"
#include "pictures/png.h"

namespace vask::cli {

WritePool::WritePool(unsigned workers) : capacity_(2 * std::max(workers, 1u)) {
  // The workers make temporaries, cleaned up by the main thread when a
  // signal ends the export; with no worker at all Submit writes each
  // picture itself.
  StartWorkers(
      workers, [this] { Work(); }, threads_);
}

WritePool::~WritePool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WritePool::Submit(WriteJob job) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return working_ < capacity_; });
  ++working_;
  results_.emplace_back();
  if (threads_.empty()) {
    std::pair<std::size_t, WriteJob> item(submitted_++, std::move(job));
    lock.unlock();
    Write(item, inlineEncoded_);
    return;
  }
  queue_.emplace_back(submitted_++, std::move(job));
  changed_.notify_all();
}

std::optional<WriteResult> WritePool::Next(bool wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (delivered_ == submitted_) return std::nullopt;
  if (wait) changed_.wait(lock, [this] { return results_[delivered_].has_value(); });
  if (!results_[delivered_]) return std::nullopt;
  WriteResult r = std::move(*results_[delivered_]);
  ++delivered_;
  changed_.notify_all();
  return r;
}

void WritePool::Work() {
  std::vector<std::uint8_t> encoded;  // reused from picture to picture
  for (;;) {
    std::pair<std::size_t, WriteJob> item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    Write(item, encoded);
  }
}

void WritePool::Write(std::pair<std::size_t, WriteJob>& item, std::vector<std::uint8_t>& encoded) {
  WriteJob& job = item.second;
  WriteResult r;
  r.path = std::move(job.path);
  PendingWrite pending;
  FileResult prepared;
  try {
    std::span<const std::uint8_t> data = job.bytes;
    if (job.encodePng) {
      const pictures::PngReport png = pictures::EncodePng(job.bytes, job.width, job.height, job.alpha, encoded);
      data = png.Ok() ? std::span<const std::uint8_t>(encoded) : std::span<const std::uint8_t>();
      if (!png.Ok()) r.pngError = pictures::PngFaultText(png);
    }
    // Every name is one of ours inside the output folder: a link there is
    // replaced, never followed out of it. The new file is written and
    // flushed now, beside the others in flight; only the rename waits for
    // its turn, so the slow part runs in parallel and the pictures still
    // appear in order.
    WriteOptions options;
    options.replaceLink = true;
    r.bytes = data.size();
    if (r.pngError.empty() && !job.dryRun)
      pending = PendingWrite::Prepare(job.target.c_str(), data, options, &prepared);
  } catch (const std::bad_alloc&) {
    // Nothing of this picture reaches its name; the ones before it still do.
    pending.Abandon();
    r.pngError = "out of memory";
  }
  {
    // Even a picture that failed to encode waits for its turn: an earlier
    // one must not be skipped because a later one failed.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this, &item] { return failed_ || written_ == item.first; });
    r.skipped = failed_;
  }
  if (!r.skipped && r.pngError.empty() && !job.dryRun)
    r.written = prepared.Ok() ? pending.Commit() : prepared;
  else
    pending.Abandon();
  job.bytes = {};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!r.skipped) {
      failed_ = !r.Ok();
      ++written_;
    }
    results_[item.first] = std::move(r);
    --working_;
  }
  changed_.notify_all();
}

}  // namespace vask::cli
