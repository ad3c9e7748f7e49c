/*
 * Encodes small sprite containers and bitmaps into byte vectors, and gives tests a temporary
 * folder with plain ways to write, read and replace files in it. The encoders share PutU16 and
 * PutU32, which write at an offset and grow the vector as needed; EncodeRuns turns one frame into
 * bytes for both container kinds. The folder and file functions exist twice, once for Windows and
 * once for POSIX, and the two writers at the end work on both through NativePath.
 */
#include "tests/support/fixtures.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vask::testing {

// Low byte first. An offset at the end appends, and one past the end fills the gap with zeros:
// with 3 bytes there and at 5, the vector grows to 7.
void PutU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Each run is x, y and a count, then its pixels, all 16-bit: a run of two pixels takes 10 bytes.
std::vector<std::uint8_t> EncodeRuns(const Frame& frame) {
  std::vector<std::uint8_t> out;
  for (const Run& r : frame) {
    const std::size_t at = out.size();
    PutU16(out, at, r.x);
    PutU16(out, at + 2, r.y);
    PutU16(out, at + 4,
           static_cast<std::uint16_t>(r.countOverride >= 0 ? r.countOverride : static_cast<int>(r.pixels.size())));
    // The real pixels follow whatever count was written, so an override of 3 on one pixel makes a
    // run that promises more than it holds.
    for (std::size_t i = 0; i < r.pixels.size(); ++i) PutU16(out, at + 6 + 2 * i, r.pixels[i]);
  }
  return out;
}

std::vector<std::uint8_t> MakeSprContainerRaw(int width, int height,
                                              const std::vector<std::vector<std::uint8_t>>& frames) {
  const std::size_t n = frames.size();
  // 19 bytes of header and one 32-bit end per frame; bytes not set below stay zero.
  std::vector<std::uint8_t> b(19 + 4 * n, 0);
  b[2] = 1;
  b[3] = 1;
  // The count has a single byte, so keep to 255 frames at most.
  b[5] = static_cast<std::uint8_t>(n);
  PutU16(b, 11, static_cast<std::uint16_t>(width));
  PutU16(b, 13, static_cast<std::uint16_t>(height));
  std::uint32_t words = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The ends are running totals in 16-bit words, not bytes: frames of 10 and 6 bytes give 5 and
    // 8.
    words += static_cast<std::uint32_t>(frames[i].size() / 2);
    PutU32(b, 19 + 4 * i, words);
  }
  for (const auto& f : frames) b.insert(b.end(), f.begin(), f.end());
  return b;
}

std::vector<std::uint8_t> MakeSprContainer(int width, int height, const std::vector<Frame>& frames) {
  std::vector<std::vector<std::uint8_t>> raw;
  for (const Frame& f : frames) raw.push_back(EncodeRuns(f));
  return MakeSprContainerRaw(width, height, raw);
}

std::vector<std::uint8_t> MakeEftContainer(int width, int height, const std::vector<EftFrame>& frames) {
  std::vector<std::uint8_t> b;
  PutU32(b, 0, static_cast<std::uint32_t>(frames.size()));
  PutU32(b, 4, static_cast<std::uint32_t>(width));
  PutU32(b, 8, static_cast<std::uint32_t>(height));
  for (const EftFrame& f : frames) {
    // There is no table of ends here: each layer carries its own length in words, so all eight
    // must be written, a missing one as a length of 0. Layers past the eighth are dropped.
    for (std::size_t layer = 0; layer < 8; ++layer) {
      std::vector<std::uint8_t> body = layer < f.size() ? EncodeRuns(f[layer]) : std::vector<std::uint8_t>();
      PutU32(b, b.size(), static_cast<std::uint32_t>(body.size() / 2));
      b.insert(b.end(), body.begin(), body.end());
    }
  }
  return b;
}

std::vector<std::uint8_t> MakeBmp24(int width, int height, const std::vector<std::uint32_t>& px) {
  // Pads rows to a multiple of four, since 3w + w % 4 always divides by 4: width 5 gives 15 + 1 =
  // 16, width 3 gives 9 + 3 = 12.
  const int stride = width * 3 + width % 4;
  std::vector<std::uint8_t> b(54 + static_cast<std::size_t>(stride) * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
  PutU32(b, 10, 54);
  PutU32(b, 14, 40);
  PutU32(b, 18, static_cast<std::uint32_t>(width));
  PutU32(b, 22, static_cast<std::uint32_t>(height));
  PutU16(b, 26, 1);
  PutU16(b, 28, 24);
  PutU32(b, 34, static_cast<std::uint32_t>(stride * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = px[static_cast<std::size_t>(y) * width + x];
      // The last picture row comes first in the file: with height 2, row 0 lands one stride after
      // the pixel start at 54.
      const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * stride + 3 * x;
      b[at] = static_cast<std::uint8_t>(c);
      b[at + 1] = static_cast<std::uint8_t>(c >> 8);
      b[at + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  return b;
}

#if defined(_WIN32)

// Paths are the file layer's bytes of them: UTF-8 on Windows.
static std::filesystem::path FsPath(const std::string& path) {
  // The char8_t text makes the path read the bytes as UTF-8; a plain std::string would go through
  // the system's code page.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

TempDir::TempDir() {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) throw std::runtime_error("no temporary folder");
  // Shared by all folders of this process; together with the process id it keeps names apart
  // between objects and between test programs running at once.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "vask-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
    const std::filesystem::path p = base / name;
    // A name that is already taken gives false, and the next number is tried.
    if (std::filesystem::create_directory(p, ec)) {
      // The generic form has forward slashes, as File puts between folder and name.
      const std::u8string u8 = p.generic_u8string();
      path_.assign(u8.begin(), u8.end());
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files go too.
  for (auto it = std::filesystem::recursive_directory_iterator(FsPath(path_), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FsPath(path_), ec);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(FsPath(path), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(FsPath(path), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // Looks at a link itself, so one whose target is gone still exists.
  return std::filesystem::exists(std::filesystem::symlink_status(FsPath(path), ec));
}

#else

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vask-test-XXXXXX";
  // mkdtemp fills in the X's inside tmpl, so path_ can only be taken after it.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again first, so read-only fixtures go too.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Removing an entry needs write access to its folder, not to the file, so folders alone are
    // changed, each before the iterator steps into it. Links are left out because chmod would
    // follow them to a folder outside.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  // The iterator does not visit the top folder itself.
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling one counts as existing, as on Windows.
  return lstat(path.c_str(), &st) == 0;
}

#endif

namespace {

std::filesystem::path NativePath(const std::string& path) {
#if defined(_WIN32)
  return FsPath(path);
#else
  return path;
#endif
}

}  // namespace

bool WriteByRename(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The new file lies in the same folder, so the rename stays within one file system and path
  // never shows half the bytes.
  WriteBytes(path + ".new", bytes);
  std::error_code ec;
  std::filesystem::rename(NativePath(path + ".new"), NativePath(path), ec);
  return !ec;
}

// Calls can be chained to leave a file half written between them: (0, 4, fresh) and then (4, 10,
// not fresh) write ten bytes in two steps. Needs from <= to <= bytes.size().
bool WriteInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to,
                  bool fresh) {
  std::ofstream f(NativePath(path), std::ios::binary | (fresh ? std::ios::trunc : std::ios::app));
  f.write(reinterpret_cast<const char*>(bytes.data() + from), static_cast<std::streamsize>(to - from));
  // Closing flushes the buffer, so a write that fails only then still shows in good().
  f.close();
  return f.good();
}

}  // namespace vask::testing
