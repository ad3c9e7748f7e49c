// vask check: a structural lint of containers, one line per problem.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "core/open.h"
#include "platform/files.h"
#include "core/container_check.h"
#include "tools/vask/arguments.h"
#include "tools/vask/batch.h"
#include "tools/vask/causes.h"
#include "tools/vask/container_arg.h"
#include "tools/vask/stdio.h"
#include "tools/vask/cli.h"
#include "tools/vask/commands.h"
#include "tools/vask/json.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"

namespace vask::cli {

namespace {

constexpr const char* kCheckUsage = "vask check FILE... [--kind K] [--json] [-r] [-j N]";

void PrintCheckHelp() {
  std::printf(
      "usage: %s\n\n"
      "Checks the structure of each container (the kind from its extension, or\n"
      "--kind) and prints one line per problem, \"FILE: frame 7: run at byte 1234\n"
      "leaves the canvas (x 790 + 20 > 800)\". A file without problems prints\n"
      "nothing.\n\n"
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
      "make the exit code 1. FILE - reads a container from standard input (with\n"
      "--kind). Of several containers, a summary line on stderr ends the run.\n\n"
      "  --kind K         check as spr, gra or eft (default: from the extension)\n"
      "  --json           one JSON document: for each file its kind, \"ok\" (no\n"
      "                   problem but warnings) and its problems, each with a code,\n"
      "                   a level (error or warning), frame, layer, byte and the\n"
      "                   message. A file name that is not UTF-8 shows U+FFFD for\n"
      "                   each stray byte in \"file\", and \"fileHex\" holds all its\n"
      "                   bytes in hex\n"
      "%s\n"
      "Exit codes: 0 no problem (warnings at most), 1 a problem in any file (or a\n"
      "file that cannot be read), 2 usage.\n",
      kCheckUsage, kBatchOptionsHelp);
}

// What the check of one file found. kind points at KindName's constant text and stays null when no
// kind could be told, which the JSON shows as null.
struct FileReport {
  std::string path;
  const char* kind = nullptr;
  std::vector<Problem> problems;
};

// A report of one of the check's own problems, which ends the file's check.
FileReport Own(FileReport report, CheckFault fault, const std::string& message) {
  // ContainerIssue::none leaves the fault to say what went wrong. Frame 0 and the two -1 stand for
  // no position, and PrintJsonReport turns them into null. The report comes by value, so the path
  // and any kind already set are kept.
  report.problems.push_back({ContainerIssue::none, fault, 0, -1, -1, message});
  return report;
}

// The container's bytes, from its file or, for "-", from standard input.
// A message of the check's own when they cannot be had.
std::optional<std::string> ReadContainerBytes(const std::string& pathArg, std::vector<std::uint8_t>& bytes,
                                              CheckFault& fault) {
  // Set before anything is tried, so each failure below counts as cannotRead unless it says
  // otherwise. It keeps this value on success too; the returned message, not the fault, tells
  // whether reading failed.
  fault = CheckFault::cannotRead;
  if (IsStandardStream(pathArg)) {
    std::string cause;
    // Standard input has no size to ask for beforehand, so the limit goes into the read itself.
    const StdinRead r = ReadStandardInput(kMaxFileSize, bytes, cause);
    if (r == StdinRead::tooLarge) fault = CheckFault::tooLarge;
    if (r == StdinRead::tooLarge) return "more than the 2097152 bytes the programs open";
    if (r != StdinRead::ok) return StdinCause(r, kMaxFileSize, cause);
    return std::nullopt;
  }
  const auto path = PathText(pathArg);
  if (!path) return UnusableNameCause(pathArg);
  FileError error = FileError::none;
  InputFile file = InputFile::Open(path->c_str(), &error);
  std::uint64_t size = 0;
  // Size is asked only of an open file, and error then belongs to whichever of the two calls
  // failed.
  if (!file.IsOpen() || !file.Size(size, &error)) return "cannot be opened: " + ReadCause(pathArg, error);
  // Tested before the resize, so an oversized file costs no memory. A file of exactly kMaxFileSize
  // bytes passes.
  if (size > kMaxFileSize) {
    fault = CheckFault::tooLarge;
    return TooLargeText(size);
  }
  bytes.resize(static_cast<std::size_t>(size));
  if (!file.ReadAll(bytes, size, &error)) return "cannot be read: " + ReadCause(pathArg, error);
  return std::nullopt;
}

// Goes from kind to bytes to structure, and a failure in the first two ends the check with that
// single problem. The name "-" has no extension, so standard input gets past the first step only
// with a kind option.
FileReport CheckFile(const std::string& pathArg, const std::optional<std::string>& kindOption) {
  FileReport report;
  report.path = pathArg;
  const auto kind = KindFor(pathArg, kindOption);
  if (!kind) return Own(report, CheckFault::unknownKind, "not a container: the name must end in .spr, .gra or .eft");
  report.kind = KindName(*kind);
  std::vector<std::uint8_t> bytes;
  CheckFault fault = CheckFault::none;
  if (const auto problem = ReadContainerBytes(pathArg, bytes, fault)) return Own(report, fault, *problem);
  report.problems = CheckContainerBytes(*kind, bytes);
  return report;
}

// A number, or null for none (negative).
std::string NumberOrNull(std::int64_t n) { return n >= 0 ? std::to_string(n) : "null"; }

void PrintJsonReport(const FileReport& r) {
  // The ok member uses the same AnyError test as the exit code in RunCheck, so the two agree for
  // each file. No comma or newline follows the object, since the batch's separator goes between
  // reports.
  Outf("{%s,\"kind\":%s,\"ok\":%s,\"problems\":[", JsonNameMembers("file", r.path).c_str(),
       r.kind ? JsonString(r.kind).c_str() : "null", AnyError(r.problems) ? "false" : "true");
  for (std::size_t k = 0; k < r.problems.size(); ++k) {
    const Problem& p = r.problems[k];
    // Frames count from 1, so a frame of 0 is sent on as -1 and prints null. Layer 0 and byte 0
    // are real positions and print as 0.
    Outf("%s{\"code\":\"%s\",\"level\":\"%s\",\"frame\":%s,\"layer\":%s,\"byte\":%s,\"message\":%s}", k ? "," : "",
         ProblemCodeName(p), p.warning ? "warning" : "error", NumberOrNull(p.frame > 0 ? p.frame : -1).c_str(),
         NumberOrNull(p.layer).c_str(), NumberOrNull(p.byte).c_str(), JsonString(p.message).c_str());
  }
  Out("]}");
}

}  // namespace

int RunCheck(const std::vector<std::string>& argv) {
  const Args a = Parse(argv, {"--kind", kJobsOption}, {"--json", kRecursiveOption, kRecursiveShort});
  // Help comes before the error: "--help --bogus" prints the help, while "--bogus --help" stops at
  // --bogus and ends as a usage error.
  if (a.help) {
    PrintCheckHelp();
    return kExitOk;
  }
  if (!a.error.empty()) return Usage(kCheckUsage, a.error);
  BatchRequest batch;
  std::optional<std::string> kind;
  if (std::string problem = TakeContainers(a, true, batch, kind); !problem.empty()) return Usage(kCheckUsage, problem);
  const bool json = a.Has("--json");
  int worst = kExitOk;
  // Listing can already raise worst, which is why the return at the end weighs it against the
  // batch's own result.
  const std::vector<BatchItem> items = ListContainers(batch, worst);
  // Written only after every usage test, so a usage error leaves no half document on standard
  // output.
  if (json) Out("{\"files\":[");
  BatchRun run;
  run.jobs = batch.jobs;
  // The label and the check refer to items by index, so items has to stay alive and unchanged
  // until RunBatch returns.
  run.label = [&](std::size_t i) { return ContainerLabel(items[i].arg); };
  run.after = SameFileOrder(items);
  // Without --json each problem line brings its own newline, so nothing goes between files.
  run.separator = std::string(json ? "," : "");
  // The report is local, and items, kind and json are only read, so the checks of different files
  // share nothing writable here.
  const BatchOutcome done = RunBatch(items.size(), run, [&](std::size_t i) {
    const FileReport r = CheckFile(items[i].arg, kind);
    if (json) {
      PrintJsonReport(r);
    } else {
      // A file without problems prints nothing, not even its name.
      for (const Problem& p : r.problems) Out(Shown(r.path) + ": " + p.message + "\n");
    }
    return AnyError(r.problems) ? kExitRefused : kExitOk;
  });
  if (json) Out("]}\n");
  if (batch.Many()) PrintBatchSummary(items.size(), done, {}, "without problems", "with problems");
  // The exit codes grow with severity (0, 1, 2), so the larger one is the worse.
  return std::max(worst, done.worst);
}

}  // namespace vask::cli
