#include "python/buffers.h"

#include <algorithm>
#include <mutex>

namespace vask::python {

namespace {

// Enough for a few threads rendering at once, each holding an array while it
// draws the next; 8 layers of 800 × 600 RGBA are 15 MiB, the largest render.
constexpr std::size_t kKeptBuffers = 8;
constexpr std::size_t kKeptBytes = 64u << 20;

struct Kept {
  std::mutex lock;
  std::vector<std::unique_ptr<Buffer>> buffers;
  std::size_t bytes = 0;
};

Kept& TheKept() {
  // Never destroyed: arrays may still give buffers back while the
  // interpreter shuts down, after static destructors would have run.
  static Kept* kept = new Kept;
  return *kept;
}

}  // namespace

std::unique_ptr<Buffer> TakeBuffer(std::size_t size) {
  std::unique_ptr<Buffer> found;
  {
    Kept& k = TheKept();
    const std::lock_guard<std::mutex> hold(k.lock);
    // The smallest that holds `size`, so a small render leaves the large
    // buffers to the large ones.
    auto best = k.buffers.end();
    for (auto it = k.buffers.begin(); it != k.buffers.end(); ++it)
      if ((*it)->capacity() >= size && (best == k.buffers.end() || (*it)->capacity() < (*best)->capacity())) best = it;
    if (best != k.buffers.end()) {
      found = std::move(*best);
      k.buffers.erase(best);
      k.bytes -= found->capacity();
    }
  }
  if (!found) found = std::make_unique<Buffer>();
  // Within the capacity this moves the end only; nothing is cleared but
  // bytes past the old size, which a warm buffer rarely has.
  found->resize(size);
  return found;
}

void GiveBackBuffer(std::unique_ptr<Buffer> buffer) {
  if (!buffer) return;
  const std::size_t bytes = buffer->capacity();
  if (bytes > kKeptBytes) return;
  Kept& k = TheKept();
  const std::lock_guard<std::mutex> hold(k.lock);
  k.buffers.push_back(std::move(buffer));
  k.bytes += bytes;
  // Over the limits the oldest go first.
  while (k.buffers.size() > kKeptBuffers || k.bytes > kKeptBytes) {
    k.bytes -= k.buffers.front()->capacity();
    k.buffers.erase(k.buffers.begin());
  }
}

}  // namespace vask::python
