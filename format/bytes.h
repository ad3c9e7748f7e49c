#pragma once
// The one way untrusted bytes are read: little-endian loads that check the
// span before they touch it. A load outside the span yields nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace vask {

// Loads for bytes whose span was checked already (a record the cursor has
// measured, pixels of a run inside its record): no bounds test, so only
// for pointers known to have two (four) readable bytes.
inline std::uint16_t LoadU16Le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t LoadU32Le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(LoadU16Le(p)) | (static_cast<std::uint32_t>(LoadU16Le(p + 2)) << 16);
}

inline bool InRange(std::span<const std::uint8_t> data, std::uint64_t offset, std::uint64_t size) {
  return offset <= data.size() && size <= data.size() - offset;
}

inline std::optional<std::uint8_t> ReadU8(std::span<const std::uint8_t> data, std::uint64_t offset) {
  if (!InRange(data, offset, 1)) return std::nullopt;
  return data[offset];
}

inline std::optional<std::uint16_t> ReadU16(std::span<const std::uint8_t> data, std::uint64_t offset) {
  if (!InRange(data, offset, 2)) return std::nullopt;
  return LoadU16Le(data.data() + offset);
}

inline std::optional<std::uint32_t> ReadU32(std::span<const std::uint8_t> data, std::uint64_t offset) {
  if (!InRange(data, offset, 4)) return std::nullopt;
  return LoadU32Le(data.data() + offset);
}

inline std::optional<std::int32_t> ReadI32(std::span<const std::uint8_t> data, std::uint64_t offset) {
  auto v = ReadU32(data, offset);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// Stores for buffers we own (canvas headers, container headers).
inline void StoreU16(std::span<std::uint8_t> data, std::size_t offset, std::uint16_t v) {
  data[offset] = static_cast<std::uint8_t>(v);
  data[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void StoreU32(std::span<std::uint8_t> data, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace vask
