#include "platform/page_block.h"

#include <new>
#include <utility>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace vask {

namespace {

#if !defined(_WIN32)
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Below this a block shares the heap's pages; from it on a large page's one
// clearing by the kernel costs less than the faults of its small pages.
constexpr std::size_t kLargeFrom = std::size_t{1} << 20;

// Maps whole 2 MiB pages, aligned to 2 MiB, and asks for them to be large.
std::uint8_t* MapLarge(std::size_t size, std::size_t& mapped) {
  const std::size_t whole = (size + kLargePage - 1) / kLargePage * kLargePage;
  const std::size_t span = whole + kLargePage;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (at + kLargePage - 1) / kLargePage * kLargePage;
  // Trim what lies outside the aligned pages.
  if (aligned > at) ::munmap(p, aligned - at);
  const std::size_t tail = at + span - (aligned + whole);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + whole), tail);
  auto* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  ::madvise(block, whole, MADV_HUGEPAGE);  // only advice: small pages serve as well
#endif
  mapped = whole;
  return static_cast<std::uint8_t*>(block);
}
#endif

}  // namespace

PageBlock PageBlock::Allocate(std::size_t size) {
  PageBlock b;
  if (size == 0) return b;
#if !defined(_WIN32)
  if (size >= kLargeFrom) {
    b.data_ = MapLarge(size, b.mapped_);
    if (b.data_ != nullptr) b.size_ = size;
    return b;
  }
#endif
  b.data_ = new (std::nothrow) std::uint8_t[size];
  if (b.data_ != nullptr) b.size_ = size;
  return b;
}

void PageBlock::Release() {
  if (data_ == nullptr) return;
#if !defined(_WIN32)
  if (mapped_ != 0) {
    ::munmap(data_, mapped_);
  } else {
    delete[] data_;
  }
#else
  delete[] data_;
#endif
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

PageBlock::~PageBlock() { Release(); }

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

}  // namespace vask
