#pragma once
// Output names of `vask export` (and the names `vask import --from` takes
// back): a pattern with the tokens {name} (the container's file name without
// its extension), {frame} (1-based frame number), {frame:0N} (the same,
// zero-padded to N digits, N 1-9), {layer} (eft layer, 0-7) and {dir}/ (the
// container's folder below the folder argument it was found in, "a/b/", or
// nothing at the top).
#include <optional>
#include <string>

namespace vask::cli {

// The viewer's default name, abc_01.bmp: "_%2.2d" is at least two digits.
inline constexpr const char* kDefaultNamePattern = "{name}_{frame:02}";
inline constexpr const char* kDefaultLayerNamePattern = "{name}_{frame:02}_layer{layer}";

struct NamePattern {
  std::string text;
  bool usesFrame = false;
  bool usesLayer = false;
  bool usesDir = false;
};

// Checks the tokens of `pattern`. nullopt with `error` set for an unknown
// or unclosed token, or a {dir} that is not followed by '/'.
std::optional<NamePattern> ParseNamePattern(const std::string& pattern, std::string& error);

// A pattern that can only name a file inside the output folder (or, by
// {dir}/, the folders below it that mirror the containers' ones): no other
// '/' (so neither absolute nor into another folder) and not "..".
bool IsPlainFileName(const std::string& pattern);

// The file name for one frame (and layer; -1 for none), with `extension`
// (".bmp" or ".png") added unless the pattern already ends with it,
// compared case-insensitively. `dir` is {dir}'s folder ("a/b" or "").
std::string ExpandName(const NamePattern& pattern, const std::string& name, int frame, int layer,
                       const std::string& extension, const std::string& dir = {});

// Whether `file` has the form the pattern gives (for the stem `name`, any
// frame number, either extension): a picture meant for some frame.
bool LooksLikeFrameName(const NamePattern& pattern, const std::string& name, const std::string& file);

// The container's file name without folder and without the extension (the
// part from the last dot on); the whole file name when it has no dot.
std::string StemOf(const std::string& path);

}  // namespace vask::cli
