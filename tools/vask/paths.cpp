/*
 * Converts path arguments between native bytes, the build's text and the standard library's paths,
 * and splits, joins and classifies them. The functions share no state. Those that ask the file
 * system report failure through their result, since they use the error_code overloads or the file
 * layer's codes.
 */
#include "tools/vask/paths.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "platform/textconv.h"
#if defined(_WIN32)
#include "platform/win32_text.h"
#endif

namespace vask::cli {

std::optional<tstring> PathText(const std::string& arg) {
  tstring out;
  if (FromNativePath(arg, out)) return out;
  return std::nullopt;
}

std::string NativeText(const tstring& path) {
  std::string out;
  // A path with no native form comes back as UTF-8 text, so the caller has a string either way.
  return ToNativePath(path.c_str(), out) ? out : Utf8(path);
}

std::string Utf8(const tstring& text) { return ToUtf8Lossy(text); }

bool SameFile(const tstring& input, const tstring& output, bool followLink) {
  FileInfo in, out;
  // An output that does not exist yet makes PathInfo fail, which counts as a different file.
  return PathInfo(input.c_str(), true, in) == FileError::none &&
         PathInfo(output.c_str(), followLink, out) == FileError::none && in.SameFile(out);
}

std::filesystem::path LibraryPath(const std::string& native) {
#if defined(_WIN32)
  std::wstring wide;
  if (win32::Wtf8ToWide(native, wide)) return std::filesystem::path(wide);
#endif
  return std::filesystem::path(native);
}

std::string NativeName(const std::filesystem::path& path) {
#if defined(_WIN32)
  return win32::WideToWtf8(path.wstring());
#else
  return path.string();
#endif
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(LibraryPath(path), ec);
}

std::string MakeFolders(const std::string& folder) {
  std::error_code ec;
  // A folder that is already there is no error, so the result is then "".
  std::filesystem::create_directories(LibraryPath(folder), ec);
  return ec ? ec.message() : std::string();
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const bool ends = std::string_view(kPathSeparators).find(folder.back()) != std::string_view::npos;
  return ends ? folder + name : folder + "/" + name;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  // For "/a" the part before the slash is empty, yet the folder is the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::optional<SpriteKind> KindFor(const std::string& path, const std::optional<std::string>& kindOption) {
  std::string k;
  if (kindOption) {
    // A given option decides alone: the path is not looked at, even when the option names no known
    // kind.
    k = *kindOption;
  } else {
    const auto slash = path.find_last_of(kPathSeparators);
    const auto dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder, so "x.spr/data" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    k = path.substr(dot + 1);
  }
  std::transform(k.begin(), k.end(), k.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  if (k == "spr") return SpriteKind::spr;
  if (k == "gra") return SpriteKind::gra;
  if (k == "eft") return SpriteKind::eft;
  return std::nullopt;
}

}  // namespace vask::cli
