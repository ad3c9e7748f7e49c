#pragma once
// Output names of `vask export`: a pattern with the tokens {name} (the
// container's file name without its extension), {frame} (1-based frame
// number), {frame:0N} (the same, zero-padded to N digits, N 1-9) and
// {layer} (eft layer, 0-7).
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
};

// Checks the tokens of `pattern`. nullopt with `error` set for an unknown
// or unclosed token.
std::optional<NamePattern> ParseNamePattern(const std::string& pattern, std::string& error);

// A pattern that can only name a file inside the output folder: no '/'
// (so neither absolute nor into another folder) and not "..".
bool IsPlainFileName(const std::string& pattern);

// The file name for one frame (and layer; -1 for none), with `extension`
// (".bmp" or ".png") added unless the pattern already ends with it,
// compared case-insensitively.
std::string ExpandName(const NamePattern& pattern, const std::string& name, int frame, int layer,
                       const std::string& extension);

// The container's file name without folder and without the extension (the
// part from the last dot on); the whole file name when it has no dot.
std::string StemOf(const std::string& path);

}  // namespace vask::cli
