#pragma once
// `--help` for the Windows desktop programs. They are built for the window
// subsystem and start without a console, so the text goes where a console
// program's would as far as Windows lets it: to standard output when that
// was redirected to a file or a pipe, else to the console of the program
// that started this one (a command prompt), else into a message box.
#include <string_view>

namespace vask::win32 {

// True when the command line is the program name and "--help" or "-h"
// alone, as the Qt entries take it (WantsHelp, viewer/command_line.h).
bool AskedForHelp();

// `text` is UTF-8 with "\n" line ends; files, pipes and consoles get
// "\r\n". `caption` titles the box.
void ShowHelp(std::string_view text, std::wstring_view caption);

}  // namespace vask::win32
