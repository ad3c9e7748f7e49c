// The viewer's command line, whatever a shortcut or a shell passes: built
// once per text build. The UTF-16 build reads the input as 16-bit units
// (little-endian pairs), the code-page build as bytes. An accepted line
// leaves exactly one dialog path filled: the line without its quotes, with
// a folder separator and the kind's extension; anything else leaves all
// three empty. The arguments, split at NUL bytes, also go through the
// joining and the locale conversion the program start uses.
#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "core/program.h"
#include "fuzz/fuzz_check.h"
#include "viewer/command_line.h"

namespace {

using namespace vask;

tstring UnitsOf(const std::uint8_t* data, std::size_t size) {
  tstring out;
#if defined(VASK_CODEPAGE_BUILD)
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<tchar>(data[i]));
#else
  for (std::size_t i = 0; i + 1 < size; i += 2) out.push_back(static_cast<tchar>(data[i] | (data[i + 1] << 8)));
#endif
  return out;
}

tchar Fold(tchar c) { return c >= 'A' && c <= 'Z' ? static_cast<tchar>(c - 'A' + 'a') : c; }

// The rule stated plainly: 3 to 259 units as given, quotes dropped, a
// separator somewhere, ".spr", ".gra" or ".eft" at the end in any case.
int ExpectedKind(const tstring& line, tstring& path) {
  const std::size_t n = line.find(tchar(0)) == tstring::npos ? line.size() : line.find(tchar(0));
  if (n < 3 || n > kPathCapacity - 1) return kStartNone;
  path.clear();
  bool separator = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (line[i] == '"') continue;
    if (line[i] == '/' || line[i] == '\\') separator = true;
    path.push_back(line[i]);
  }
  if (!separator || path.size() < 4) return kStartNone;
  const tstring ext = {path[path.size() - 4], Fold(path[path.size() - 3]), Fold(path[path.size() - 2]),
                       Fold(path[path.size() - 1])};
  if (ext == TX(".spr")) return kStartSpr;
  if (ext == TX(".gra")) return kStartGra;
  if (ext == TX(".eft")) return kStartEft;
  return kStartNone;
}

void Check(const tstring& line) {
  static ViewerState s;
  // Whatever an earlier line left must be cleared.
  for (auto& buffer : s.dialogPath) buffer.fill(tchar('x'));
  int startKind = -1;
  ParseCommandLine(line.c_str(), s, startKind);
  tstring path;
  const int expected = ExpectedKind(line, path);
  FUZZ_CHECK(startKind == expected);
  for (int kind = 0; kind < 3; ++kind) {
    const auto& buffer = s.dialogPath[kind];
    const tstring_view got(buffer.data(), TextLength(buffer.data(), buffer.size()));
    FUZZ_CHECK(got.size() < buffer.size());
    if (kind + 1 == startKind)
      FUZZ_CHECK(got == path);
    else
      FUZZ_CHECK(got.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::setlocale(LC_ALL, "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(UnitsOf(data, size));

  // The same bytes as program arguments, split where a NUL byte stands.
  std::vector<std::string> args{"vaskview"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const tstring line = CommandLineFromArgs(static_cast<int>(argv.size()), argv.data());
  Check(line);
  return 0;
}
