// The man page keeps up with the program: every option a command's own
// --help names is in that command's synopsis in packaging/man/vask.1. The
// commands and their options are read from vask itself, so a command or an
// option added to vask is checked without touching this file.
#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

using Options = std::set<std::string>;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; }

// The option that starts at `at` in `text` (one or two dashes, a letter,
// then letters, digits and dashes), or "" when none does.
std::string OptionAt(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && end - at < 2 && text[end] == '-') ++end;
  if (end == at || end >= text.size() || std::isalpha(static_cast<unsigned char>(text[end])) == 0) return "";
  while (end < text.size() && IsWordChar(text[end])) ++end;
  return text.substr(at, end - at);
}

// Every -x or --word in `text` that stands at the start of a word.
void AddOptionTokens(const std::string& text, Options& into) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-') continue;
    if (i > 0 && std::string(" \t[|(").find(text[i - 1]) == std::string::npos) continue;
    const std::string option = OptionAt(text, i);
    if (!option.empty()) into.insert(option);
    i += option.size();
  }
}

// The options a --help text offers: those of its usage lines and the first
// word of each entry in its option tables (two spaces in, then the option;
// the wrapped lines of a description are indented further).
Options HelpOptions(const std::string& help) {
  Options out;
  bool inUsage = false;
  for (const std::string& line : Lines(help)) {
    if (line.rfind("usage:", 0) == 0) {
      inUsage = true;
    } else if (inUsage && line.rfind("       vask", 0) != 0) {
      inUsage = false;
    }
    if (inUsage) {
      AddOptionTokens(line, out);
    } else if (line.rfind("  -", 0) == 0) {
      const std::string option = OptionAt(line, 2);
      if (!option.empty()) out.insert(option);
    }
  }
  return out;
}

// The word `line` starts with after `prefix` and a blank, when it is a
// lower-case name followed by a blank or the end.
std::string NameAfter(const std::string& line, const std::string& prefix) {
  if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() ||
      std::islower(static_cast<unsigned char>(line[prefix.size()])) == 0)
    return "";
  std::size_t end = prefix.size();
  while (end < line.size() && IsWordChar(line[end])) ++end;
  if (end < line.size() && line[end] != ' ') return "";
  return line.substr(prefix.size(), end - prefix.size());
}

// The commands `vask --help` lists, each on its own line under "commands:".
std::vector<std::string> Commands(const std::string& help) {
  std::vector<std::string> out;
  bool inList = false;
  for (const std::string& line : Lines(help)) {
    if (line == "commands:") {
      inList = true;
      continue;
    }
    if (!inList) continue;
    const std::string command = NameAfter(line, "  ");
    if (command.empty()) break;
    out.push_back(command);
  }
  return out;
}

// Each synopsis entry of a roff page (from ".B vask" to ".br"), by the
// command it names ("" for vask alone), with the options it shows.
std::map<std::string, Options> SynopsisOptions(const std::string& page) {
  std::map<std::string, Options> out;
  bool inSynopsis = false;
  std::string command;
  bool inEntry = false;
  for (std::string line : Lines(page)) {
    // roff writes a plain minus as \-.
    for (auto at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) line.erase(at, 1);
    if (line.rfind(".SH", 0) == 0) {
      inSynopsis = line == ".SH SYNOPSIS";
      inEntry = false;
      continue;
    }
    if (!inSynopsis) continue;
    if (!inEntry && (line == ".B vask" || line.rfind(".B vask ", 0) == 0)) {
      command = NameAfter(line, ".B vask ");
      inEntry = true;
      AddOptionTokens(line.substr(7), out[command]);
    } else if (line == ".br") {
      inEntry = false;
    } else if (inEntry) {
      AddOptionTokens(line, out[command]);
    }
  }
  return out;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(VaskManPage, ReadersFindTheOptionsOfHelpTextsAndSynopses) {
  const std::string help =
      "usage: vask x FILE [--kind K] [-o OUT] [--phase 0|1]\n"
      "       vask x FILE --animate OUT [--fps N]\n"
      "\n"
      "Text that names --other in passing.\n"
      "  --json     print JSON\n"
      "             --wrapped is part of a description\n"
      "  -q         quiet\n";
  EXPECT_EQ(HelpOptions(help), (Options{"--kind", "-o", "--phase", "--animate", "--fps", "--json", "-q"}));

  EXPECT_EQ(Commands("usage: vask COMMAND\n\ncommands:\n  info      show\n  render    write\n\nmore\n"),
            (std::vector<std::string>{"info", "render"}));

  const std::string page =
      ".SH SYNOPSIS\n.B vask x\n.I FILE\n.RB [ \\-\\-kind\n.IR A\\-B ]\n.BI \\-o \" DIR\"\n.br\n"
      ".B vask x\n.B \\-\\-animate\n.br\n.B vask \\-\\-version\n.SH DESCRIPTION\n.B \\-\\-late\n";
  const auto synopsis = SynopsisOptions(page);
  EXPECT_EQ(synopsis.at("x"), (Options{"--kind", "-o", "--animate"}));
  EXPECT_EQ(synopsis.at(""), (Options{"--version"}));
  EXPECT_EQ(synopsis.size(), 2u);
}

TEST(VaskManPage, EveryOptionOfEveryCommandIsInItsSynopsis) {
  TempDir dir;
  const auto synopsis = SynopsisOptions(ReadText(std::string(VASK_SOURCE_DIR) + "/packaging/man/vask.1"));
  ASSERT_FALSE(synopsis.empty()) << "no synopsis entries in packaging/man/vask.1";

  const VaskRun top = RunVaskIn(dir.path(), "--help");
  ASSERT_EQ(top.code, 0) << top.err;
  const std::vector<std::string> commands = Commands(top.out);
  ASSERT_FALSE(commands.empty()) << "vask --help lists no commands:\n" << top.out;

  std::map<std::string, Options> helps{{"", HelpOptions(top.out)}};
  for (const std::string& command : commands) {
    const VaskRun r = RunVaskIn(dir.path(), command + " --help");
    ASSERT_EQ(r.code, 0) << command << ": " << r.err;
    helps[command] = HelpOptions(r.out);
  }
  for (const auto& [command, options] : helps) {
    const std::string name = command.empty() ? "vask" : "vask " + command;
    const auto entry = synopsis.find(command);
    if (entry == synopsis.end()) {
      ADD_FAILURE() << name << " has no synopsis entry in packaging/man/vask.1";
      continue;
    }
    for (const std::string& option : options) {
      if (option == "--help") continue;  // the page says once that every command takes it
      EXPECT_TRUE(entry->second.count(option))
          << name << " --help offers " << option << ", which its synopsis in packaging/man/vask.1 lacks";
    }
  }
}

}  // namespace
}  // namespace vask
