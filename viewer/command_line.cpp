#include "viewer/command_line.h"

#include <algorithm>
#include <array>

#include "platform/textconv.h"

namespace vask {

namespace {

void ClearDialogPaths(ViewerState& s) {
  for (auto& buffer : s.dialogPath) buffer.fill(0);
}

bool IsFolderSeparator(tchar c) { return c == '\\' || c == '/'; }

}  // namespace

void ParseCommandLine(const tchar* text, ViewerState& s, int& startKind) {
  startKind = kStartNone;
  const std::size_t n = TextLength(text);
  if (n == 0 || n > kPathCapacity - 1 || n < 3) {
    ClearDialogPaths(s);
    return;
  }

  std::array<tchar, kPathCapacity> work{};
  CopyText(work.data(), work.size(), tstring_view(text, n));

  // Quotes vanish wherever they are; the unit that slides into a removed
  // quote's place is looked at next.
  bool hasFolder = false;
  std::size_t length = n;
  for (std::size_t i = 0; i < length;) {
    if (work[i] == '"') {
      std::copy(work.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                work.begin() + static_cast<std::ptrdiff_t>(length) + 1, work.begin() + static_cast<std::ptrdiff_t>(i));
      --length;
      continue;
    }
    if (IsFolderSeparator(work[i])) hasFolder = true;
    ++i;
  }
  ClearDialogPaths(s);
  if (!hasFolder || length < 4) return;

  tchar ext[4];
  std::copy_n(work.begin() + static_cast<std::ptrdiff_t>(length - 4), 4, ext);
  for (int i = 1; i < 4; ++i) ext[i] = FoldAscii(ext[i]);
  const tstring_view lowered(ext, 4);

  static constexpr const tchar* kExtensions[] = {TX(".spr"), TX(".gra"), TX(".eft")};
  for (int kind = 0; kind < 3; ++kind) {
    if (lowered == kExtensions[kind]) {
      CopyText(s.dialogPath[kind].data(), kPathCapacity, tstring_view(work.data(), length));
      startKind = kind + 1;
      return;
    }
  }
}

tstring CommandLineFromArgs(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  tstring text;
  if (!LocaleToText(joined, text)) return tstring();
  return text;
}

}  // namespace vask
