/*
 * Turns the command line into a start action: a path for one of the Open dialogs, a path to open
 * at once, or the help text. ParseOpenOption is asked first; a line it does not claim is taken as
 * one path. That line comes from CommandLineFromArgs where there are separate arguments, or from
 * SkipNoFollow and then SkipEndOfOptions where it is one text. Either way it ends in
 * ParseGivenCommandLine, which applies ParseCommandLine's rules and takes back an acceptance that
 * rests on an inexact text.
 */
#include "viewer/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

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
  // The upper bound leaves room in `work` for a terminating zero, which the quote removal below
  // moves along with the text.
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
      // The range ends one past `length`, so the terminator slides down too. For "a/b.gra" in
      // quotes, 9 units become 8 and then 7.
      std::copy(work.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                work.begin() + static_cast<std::ptrdiff_t>(length) + 1, work.begin() + static_cast<std::ptrdiff_t>(i));
      --length;
      continue;
    }
    if (IsFolderSeparator(work[i])) hasFolder = true;
    ++i;
  }
  ClearDialogPaths(s);
  // Checked again because removed quotes may have left fewer than four units, and `length - 4`
  // below would wrap around.
  if (!hasFolder || length < 4) return;

  tchar ext[4];
  std::copy_n(work.begin() + static_cast<std::ptrdiff_t>(length - 4), 4, ext);
  // Folding starts at 1 because unit 0 has to be the dot itself: ".GRA" becomes ".gra".
  for (int i = 1; i < 4; ++i) ext[i] = FoldAscii(ext[i]);
  const tstring_view lowered(ext, 4);

  static constexpr const tchar* kExtensions[] = {TX(".spr"), TX(".gra"), TX(".eft")};
  for (int kind = 0; kind < 3; ++kind) {
    if (lowered == kExtensions[kind]) {
      CopyText(s.dialogPath[kind].data(), kPathCapacity, tstring_view(work.data(), length));
      // Table order has to match the kStart values and the dialogPath slots: ".gra" at index 1
      // fills slot 1 and gives kStartGra, 2.
      startKind = kind + 1;
      return;
    }
  }
}

bool ParseGivenCommandLine(const tchar* text, bool exact, ViewerState& s, int& startKind) {
  ParseCommandLine(text, s, startKind);
  // An inexact line that the rules turn down anyway still returns true, so it brings up no box.
  if (exact || startKind == kStartNone) return true;
  ClearDialogPaths(s);
  startKind = kStartNone;
  return false;
}

OpenOption ParseOpenOption(int argc, const char* const* argv) {
  OpenOption o;
  const int at = OpenPathIndex(argc, argv);
  if (at == 0) return o;
  o.given = true;
  // `--open` alone gives `at` 2 with `argc` 2: the option counts as given, but there is no
  // argument to read.
  if (at >= argc) return o;
  o.hasPath = true;
  o.carried = LocalePathToText(argv[at], o.path);
  if (!o.carried) o.path.clear();
  return o;
}

bool WantsHelp(int argc, const char* const* argv) {
  if (argc != 2) return false;
  const std::string_view a(argv[1]);
  return a == "--help" || a == "-h";
}

std::string ViewerHelpText() {
  return "Usage: vaskview [--no-follow] [--] [PATH]\n"
         "       vaskview [--no-follow] --open [--] PATH\n"
         "\n"
         "Shows the frames of .spr, .gra and .eft sprite containers.\n"
         "\n"
         "  PATH            fills the Open dialog of the file's kind at start\n"
         "  --open PATH     opens the container at start, without the dialog\n"
         "  --no-follow     does not read the container again when another program\n"
         "                  changes it on disk (by default it is, once the file\n"
         "                  has stood still for 0.2 s; the status bar says so)\n"
         "  --              ends the options: PATH may start with -\n"
         "  -h, --help      shows this text\n"
         "\n"
         "Keys: Left/Right frames, Up/Down colouring, F1 save frame as BMP,\n"
         "F2 blink, F3 mask, F4 translucency.\n"
         "\n"
         "Additions:\n"
         "  mouse wheel           scrolls (Shift+wheel: sideways), three lines a notch\n"
         "  Ctrl+Plus, Ctrl+=     zoom in (up to 8x); also Ctrl+wheel up\n"
         "  Ctrl+Minus            zoom out; also Ctrl+wheel down\n"
         "  Ctrl+0                back to 1x\n"
         "  Space                 plays the frames in a loop, or pauses\n"
         "  ] and [               plays faster or slower (1 to 30 frames a second, 10 at start)\n"
         "  drop a file           opens it, as --open does\n";
}

tstring CommandLineFromArgs(int argc, const char* const* argv, bool* exact) {
  // With `-- my pic/b.gra`, joining starts at argument 2 and gives "my pic/b.gra", so a path with
  // single blanks needs no quotes.
  const int first = argc > 1 && std::string_view(argv[1]) == "--" ? 2 : 1;
  std::string joined;
  for (int i = first; i < argc; ++i) {
    if (i > first) joined += ' ';
    joined += argv[i];
  }
  tstring text;
  const bool same = LocalePathToText(joined, text);
  if (exact != nullptr) *exact = same;
  if (same) return text;
  // A look-alike keeps the rules' view of the line: its separators, quotes
  // and extension are ASCII and come through either way.
  if (!LocaleToText(joined, text)) text = FromUtf8Lossy(joined);
  return text;
}

namespace {

// Past `option` at the start of the text, bare or in quotes, and the blanks
// behind it; null when the text does not start with it.
const tchar* SkipLeadingOption(const tchar* commandLine, std::string_view option) {
  if (commandLine == nullptr) return nullptr;
  const tstring_view text(commandLine, TextLength(commandLine));
  const auto at = [&](std::size_t from) {
    if (text.size() < from + option.size()) return false;
    for (std::size_t i = 0; i < option.size(); ++i)
      if (text[from + i] != static_cast<tchar>(option[i])) return false;
    return true;
  };
  // `end` counts the units to drop. For "--" in quotes followed by a blank it is 4, then 5 once
  // the blank is passed.
  std::size_t end = 0;
  if (at(0))
    end = option.size();
  else if (!text.empty() && text[0] == '"' && at(1) && text.size() > option.size() + 1 &&
           text[option.size() + 1] == '"')
    end = option.size() + 2;
  else
    return nullptr;
  // "--x" is a path of its own, not the option.
  if (end < text.size() && text[end] != ' ' && text[end] != '\t') return nullptr;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  // Points into the caller's text, so it lives only as long as that does; it is at the terminator
  // when nothing follows the option.
  return commandLine + end;
}

}  // namespace

const tchar* SkipEndOfOptions(const tchar* commandLine) {
  const tchar* rest = SkipLeadingOption(commandLine, "--");
  return rest != nullptr ? rest : commandLine;
}

// Runs before SkipEndOfOptions: after a leading "--", a --no-follow is left alone as part of the
// path.
const tchar* SkipNoFollow(const tchar* commandLine, bool& found) {
  const tchar* rest = SkipLeadingOption(commandLine, "--no-follow");
  found = rest != nullptr;
  return found ? rest : commandLine;
}

}  // namespace vask
