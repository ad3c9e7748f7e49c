// vask check: a structural lint of containers, one line per problem.
#include <cstdio>
#include <string>

#include "core/open.h"
#include "platform/files.h"
#include "core/container_check.h"
#include "tools/vask/arguments.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

constexpr const char* kCheckUsage = "vask check FILE... [--json]";

void PrintCheckHelp() {
  std::printf(
      "usage: %s\n\n"
      "Checks the structure of each container (the kind from its extension) and\n"
      "prints one line per problem, \"FILE: frame 7: run at byte 1234 leaves the canvas\n"
      "(x 790 + 20 > 800)\". A file without problems prints nothing.\n\n"
      "It reports what Vaskview's opening refuses, in the order it checks (a file\n"
      "larger than 2097152 bytes, a short header, the signature of spr/gra, the\n"
      "frame count 1-124, the canvas 1-800 x 1-600, a frame table beyond the file,\n"
      "frames that end before they start or beyond the file, an eft layer walk past\n"
      "the end; the check stops at the first of these), and what the opening lets\n"
      "through: frames or eft layers that do not end on a record boundary, runs\n"
      "outside the canvas, and bytes behind the last frame. Byte positions count\n"
      "from the start of the file; frames are 1-based, eft layers 0-7.\n"
      "A record of count 0 outside the canvas (y at or below its bottom, or x past\n"
      "its right edge) draws nothing: it gets a \"warning:\" line and alone does not\n"
      "make the exit code 1.\n\n"
      "  --json   one JSON document: for each file its kind, \"ok\" (no problem but\n"
      "           warnings) and its problems, each with a code, a level (error or\n"
      "           warning), frame, layer, byte and the message. A file name that\n"
      "           is not UTF-8 shows U+FFFD for each stray byte in \"file\", and\n"
      "           \"fileHex\" holds all its bytes in hex\n\n"
      "Exit codes: 0 no problem (warnings at most), 1 a problem in any file (or a\n"
      "file that cannot be read), 2 usage.\n",
      kCheckUsage);
}

struct FileReport {
  std::string path;
  const char* kind = nullptr;
  std::vector<Problem> problems;
};

// A report of one of the check's own problems, which ends the file's check.
FileReport Own(FileReport report, CheckFault fault, const std::string& message) {
  report.problems.push_back({ContainerIssue::none, fault, 0, -1, -1, message});
  return report;
}

FileReport CheckFile(const std::string& pathArg) {
  FileReport report;
  report.path = pathArg;
  const auto kind = KindFor(pathArg, std::nullopt);
  if (!kind) return Own(report, CheckFault::unknownKind, "not a container: the name must end in .spr, .gra or .eft");
  report.kind = KindName(*kind);
  const auto path = PathText(pathArg);
  if (!path) return Own(report, CheckFault::cannotRead, UnusableNameCause(pathArg));
  FileError error = FileError::none;
  InputFile file = InputFile::Open(path->c_str(), &error);
  std::uint64_t size = 0;
  if (!file.IsOpen() || !file.Size(size, &error))
    return Own(report, CheckFault::cannotRead, "cannot be opened: " + FileErrorText(error));
  if (size > kMaxFileSize) return Own(report, CheckFault::tooLarge, TooLargeText(size));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!file.ReadAll(bytes, size, &error))
    return Own(report, CheckFault::cannotRead, "cannot be read: " + FileErrorText(error));
  report.problems = CheckContainerBytes(*kind, bytes);
  return report;
}

// A number, or null for none (negative).
std::string NumberOrNull(std::int64_t n) { return n >= 0 ? std::to_string(n) : "null"; }

void PrintJsonReport(const FileReport& r, bool first) {
  std::printf("%s{%s,\"kind\":%s,\"ok\":%s,\"problems\":[", first ? "" : ",", JsonNameMembers("file", r.path).c_str(),
              r.kind ? JsonString(r.kind).c_str() : "null", AnyError(r.problems) ? "false" : "true");
  for (std::size_t k = 0; k < r.problems.size(); ++k) {
    const Problem& p = r.problems[k];
    std::printf("%s{\"code\":\"%s\",\"level\":\"%s\",\"frame\":%s,\"layer\":%s,\"byte\":%s,\"message\":%s}",
                k ? "," : "", ProblemCodeName(p), p.warning ? "warning" : "error",
                NumberOrNull(p.frame > 0 ? p.frame : -1).c_str(), NumberOrNull(p.layer).c_str(),
                NumberOrNull(p.byte).c_str(), JsonString(p.message).c_str());
  }
  std::printf("]}");
}

}  // namespace

int RunCheck(const std::vector<std::string>& argv) {
  const Args a = Parse(argv, {}, {"--json"});
  if (a.help) {
    PrintCheckHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kCheckUsage, a.error);
  if (a.positional.empty()) return Usage(kCheckUsage, "no file given");
  for (const std::string& file : a.positional)
    if (std::string problem = EmptyNameProblem(file, "FILE"); !problem.empty()) return Usage(kCheckUsage, problem);
  const bool json = a.Has("--json");
  bool anyProblem = false;
  if (json) std::printf("{\"files\":[");
  for (std::size_t i = 0; i < a.positional.size(); ++i) {
    const FileReport r = CheckFile(a.positional[i]);
    anyProblem = anyProblem || AnyError(r.problems);
    if (json) {
      PrintJsonReport(r, i == 0);
      continue;
    }
    for (const Problem& p : r.problems) std::printf("%s: %s\n", Shown(r.path).c_str(), p.message.c_str());
  }
  if (json) std::printf("]}\n");
  return anyProblem ? kExitRefused : kExitOk;
}

}  // namespace vask::cli
