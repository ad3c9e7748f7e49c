#pragma once
// A block of memory its owner fills itself before reading it: never cleared
// by us, so a page nobody touches costs nothing. On Linux a block of 1 MiB or
// more lies on 2 MiB pages where the system grants them (one fault for a
// whole canvas instead of hundreds); elsewhere it is a plain allocation.
#include <cstddef>
#include <cstdint>
#include <span>

namespace vask {

class PageBlock {
 public:
  PageBlock() = default;
  ~PageBlock();
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  // `size` bytes of unspecified content; an empty block when there is no
  // memory for it (or `size` is 0).
  static PageBlock Allocate(std::size_t size);

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::span<std::uint8_t> Bytes() { return {data_, size_}; }
  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

 private:
  void Release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped on their own (0: from the heap)
};

}  // namespace vask
