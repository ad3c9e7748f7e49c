#pragma once
// The fixed parts of a layered document's file, which its reader and its
// writer must agree on.
#include <cstddef>
#include <cstdint>

namespace vask::pictures::ase {

constexpr std::uint16_t kHeaderMagic = 0xA5E0;
constexpr std::uint16_t kFrameMagic = 0xF1FA;
constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kFrameHeaderBytes = 16;

}  // namespace vask::pictures::ase
