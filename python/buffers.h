#pragma once
// The memory renders draw into and hand to Python. A script renders frame
// after frame and drops each array before the next; a buffer that came back
// is drawn into again, warm, instead of new pages the system must clear
// first, which would cost as much as the render itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vask::python {

using Buffer = std::vector<std::uint8_t>;

// A buffer of exactly `size` bytes of unspecified content: one given back
// earlier when one is large enough, else a new one. Safe from any thread.
std::unique_ptr<Buffer> TakeBuffer(std::size_t size);

// Keeps `buffer` for a later TakeBuffer, up to a few of them (the largest
// last given back win), or frees it.
void GiveBackBuffer(std::unique_ptr<Buffer> buffer);

}  // namespace vask::python
