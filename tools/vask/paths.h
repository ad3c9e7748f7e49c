#pragma once
// Paths on vask's command line: the bytes given, the build's text of them,
// the kind a name says, and which file a name is.
#include <filesystem>
#include <optional>
#include <string>

#include "format/records.h"
#include "text/text.h"

namespace vask::cli {

// A path as given on the command line, in the build's text, naming exactly
// the bytes given. nullopt for a name that cannot be carried exactly: it is
// refused (RefuseName), never swapped for a look-alike.
std::optional<tstring> PathText(const std::string& arg);

// A path the build's text made (a default name) as the bytes it names.
std::string NativeText(const tstring& path);
std::string Utf8(const tstring& text);

// True when writing `output` would overwrite the file `input` names: the same
// file, whatever its names. `followLink` as the write will treat a link at
// `output`.
bool SameFile(const tstring& input, const tstring& output, bool followLink);

// What ends a folder's name in a path: Windows takes both slashes, Linux
// only '/' (a backslash is a character of a Linux file name).
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

// A path argument (the file layer's bytes) as the standard library takes it,
// and a name the library gives back as those bytes: on Windows they are
// WTF-8, not the ANSI code page the library would assume.
std::filesystem::path LibraryPath(const std::string& native);
std::string NativeName(const std::filesystem::path& path);

// True when `path` names a folder (through a link too).
bool IsFolder(const std::string& path);

// Makes `folder` and the folders above it that are missing: "" or the cause
// in words.
std::string MakeFolders(const std::string& folder);

// `name` inside `folder` ("" for none), with one separator between them.
std::string Joined(const std::string& folder, const std::string& name);

// The file name of a path without its folder, and the folder ("." for none).
std::string BaseName(const std::string& path);
std::string DirName(const std::string& path);

// The kind from --kind or from the file's extension (case-insensitive).
std::optional<SpriteKind> KindFor(const std::string& path, const std::optional<std::string>& kindOption);

}  // namespace vask::cli
