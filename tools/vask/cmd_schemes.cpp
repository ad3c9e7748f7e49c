// vask schemes: the colouring schemes with the numbers --scheme takes, the
// status text Vaskview shows for each, and their names.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/colouring.h"
#include "tools/vask/arguments.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

constexpr const char* kSchemesUsage = "vask schemes [--json]";

void PrintSchemesHelp() {
  std::printf(
      "usage: %s\n\n"
      "Lists the colouring schemes of gra frames, one a line: the number --scheme\n"
      "takes (0, the plain view, and the 40 schemes 1-40), a tab, the text\n"
      "Vaskview's status bar shows while that scheme is in use, a tab and the\n"
      "scheme's name. The status counts from 1: \"graの着色方法 =  3/41 NAME\" is\n"
      "what `--scheme 2` draws. --scheme also takes the name itself.\n\n"
      "  --json   one JSON document: {\"schemes\":[{\"scheme\":0,\"status\":...,\"name\":...}]}\n\n"
      "Exit codes: 0 listed, 2 usage.\n",
      kSchemesUsage);
}

// FormatSchemeStatus is given the room as a count of tchar, not of bytes, so the division matters
// wherever a tchar is wider than one byte. The text comes back as tchar and leaves here as UTF-8.
std::string StatusText(int scheme) {
  tchar buf[128];
  FormatSchemeStatus(buf, sizeof buf / sizeof buf[0], scheme);
  return Utf8(buf);
}

}  // namespace

int RunSchemes(const std::vector<std::string>& argv) {
  const Args a = Parse(argv, {}, {"--json"});
  if (a.help) {
    PrintSchemesHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kSchemesUsage, a.error);
  if (!a.positional.empty()) return Usage(kSchemesUsage, "schemes takes no file");
  const bool json = a.Has("--json");
  if (json) std::printf("{\"schemes\":[");
  // The index serves both as the number printed and as the place in kSchemeNames, so that table
  // has to stay in the order of the numbers --scheme takes.
  for (int i = 0; i < kSchemeTotal; ++i) {
    const std::string name = Utf8(kSchemeNames[i]);
    // A comma goes before every entry but the first: i = 0 prints none and i = 1 starts with one,
    // so the array ends without a stray comma. The format has no quotes around the status and the
    // name because JsonString has to supply them.
    if (json)
      std::printf("%s{\"scheme\":%d,\"status\":%s,\"name\":%s}", i ? "," : "", i, JsonString(StatusText(i)).c_str(),
                  JsonString(name).c_str());
    else
      std::printf("%d\t%s\t%s\n", i, StatusText(i).c_str(), name.c_str());
  }
  if (json) std::printf("]}\n");
  return kExitOk;
}

}  // namespace vask::cli
