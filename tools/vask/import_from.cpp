#include "tools/vask/import_from.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "tools/vask/messages.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

char Folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compared as the file system compares them (Windows folds case), the
// extension in any case, as the import takes it.
std::string NameKey(std::string name) {
#if defined(_WIN32)
  for (char& c : name) c = Folded(c);
#else
  if (name.size() >= 4)
    for (std::size_t i = name.size() - 4; i < name.size(); ++i) name[i] = Folded(name[i]);
#endif
  return name;
}

// The files of `dir` in the order of their names; false after saying why
// it could not be read.
bool ListFiles(const std::string& dir, std::vector<std::string>& names) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(LibraryPath(dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind)) names.push_back(NativeName(it->path().filename()));
  }
  if (ec) {
    FileProblem(dir, "the folder cannot be read: " + ec.message());
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

bool PicturesFrom(const std::string& dir, const NamePattern& pattern, const std::string& stem, int frames,
                  std::vector<Pair>& pairs) {
  // Every name export would give, frame by frame, in either format.
  std::map<std::string, int> frameOf;
  for (int f = 1; f <= frames; ++f)
    for (const char* extension : {".bmp", ".png"})
      frameOf.emplace(NameKey(ExpandName(pattern, stem, f, -1, extension)), f);
  std::vector<std::string> names;
  if (!ListFiles(dir, names)) return false;
  std::map<int, std::string> byFrame;
  for (const std::string& name : names) {
    const std::string path = Joined(dir, name);
    const auto it = frameOf.find(NameKey(name));
    if (it == frameOf.end()) {
      if (!LooksLikeFrameName(pattern, stem, name)) continue;  // not one of the container's pictures
      FileProblem(path, "named as a picture of " + stem + ", but for no frame of it (it has " + std::to_string(frames) +
                            " frames, --name " + pattern.text + "); nothing written");
      return false;
    }
    if (const auto [at, added] = byFrame.emplace(it->second, path); !added) {
      FileProblem(path, "a second picture for frame " + std::to_string(it->second) + " beside " + Shown(at->second) +
                            "; nothing written");
      return false;
    }
  }
  if (byFrame.empty()) {
    FileProblem(dir, "holds no picture named for a frame of " + stem + " (--name " + pattern.text + ")");
    return false;
  }
  for (const auto& [frame, path] : byFrame) pairs.push_back({frame, path});
  return true;
}

}  // namespace vask::cli
