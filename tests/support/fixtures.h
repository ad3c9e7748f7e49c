#pragma once
// Containers and pictures built in code, so each test shows its own bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace vask::testing {

struct Run {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::vector<std::uint16_t> pixels;
  int countOverride = -1;  // when >= 0, written as the count instead of pixels.size()
};
using Frame = std::vector<Run>;
using EftFrame = std::vector<Frame>;  // up to eight layers

std::vector<std::uint8_t> EncodeRuns(const Frame& frame);

// spr/gra: 00 00 01 01, count, size, frameEnds, frames.
std::vector<std::uint8_t> MakeSprContainer(int width, int height, const std::vector<Frame>& frames);
// Same with frames given as raw bytes (for malformed frames).
std::vector<std::uint8_t> MakeSprContainerRaw(int width, int height,
                                              const std::vector<std::vector<std::uint8_t>>& frames);
// eft: count, width, height, then eight layers per frame (missing layers empty).
std::vector<std::uint8_t> MakeEftContainer(int width, int height, const std::vector<EftFrame>& frames);

// A 24-bit bottom-up BMP file from top-down 0x00RRGGBB pixels.
std::vector<std::uint8_t> MakeBmp24(int width, int height, const std::vector<std::uint32_t>& topDownPixels);

void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v);
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v);

// A fresh temporary folder, removed with its contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
// As our writer and most editors save: a new file renamed over `path`
// (which std::rename does not do on Windows). False when it failed.
bool WriteByRename(const std::string& path, const std::vector<std::uint8_t>& bytes);
// As a writer in place writes: bytes [from, to) appended to `path`, which
// `fresh` first empties. False when it failed.
bool WriteInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to,
                  bool fresh);

}  // namespace vask::testing

// The tests live in namespace vask and use these by their short names.
namespace vask {
using testing::FileExists;
using testing::MakeEftContainer;
using testing::MakeSprContainer;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteByRename;
using testing::WriteBytes;
using testing::WriteInPlace;
using Bytes = std::vector<std::uint8_t>;
}  // namespace vask
