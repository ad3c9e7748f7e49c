#pragma once
// Many containers a call: the command line's files, and with --recursive the
// containers inside its folders, each one's work on one of `-j N` threads.
// What each container's work prints is kept apart and printed in the
// containers' order once it is done, so the output does not depend on N;
// one container that fails does not stop the others, the exit code is the
// worst of theirs, and a summary line ends the run. On a terminal a
// progress line counts the containers (and pictures) done.
//
// The threads are started with the signals that end vask blocked (they
// make temporaries); the calling thread collects and prints, and takes those
// signals. Memory or a thread that runs out in one container's work ends
// that container with "out of memory"; a thread the system refuses means
// fewer of them, and with none the calling thread does the work itself.
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/vask/arguments.h"

namespace vask::cli {

// One container as the command line gave it or a folder walk found it.
struct BatchItem {
  std::string arg;   // the path, as bytes (a folder argument and the path in it)
  std::string root;  // the folder argument it was found in; the file's own folder for a file argument
  std::string dir;   // {dir}: its folder below `root`, '/'-separated, "" at the top
  // An earlier item that is this same file (under another name, or the same
  // name twice): the two are not worked on at once, since each holds the
  // file it reads without sharing. kNoItem when there is none.
  std::size_t sameAs = kNoItem;
  static constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);
};

// What the command line says about the batch itself.
struct BatchRequest {
  std::vector<std::string> args;  // files and folders, in order
  bool recursive = false;
  unsigned jobs = 0;  // -j; 0 until taken: the processors available
  bool Many() const { return recursive || args.size() > 1; }
};

// The options every batch command takes; `valued` and `flags` of Parse.
inline constexpr const char* kJobsOption = "-j";
inline constexpr const char* kRecursiveOption = "--recursive";
inline constexpr const char* kRecursiveShort = "-r";

// -j N (1 to 256) and --recursive (or -r) of `a`, with the positional
// arguments as the containers: "" or the usage problem.
std::string TakeBatchOptions(const Args& a, BatchRequest& b);

// The help lines of -j and --recursive, for every batch command's --help.
extern const char* const kBatchOptionsHelp;

// Processors this process may run on (its affinity), at least one.
unsigned AvailableProcessors();

// The containers `b` names, in order: each file argument as it is (whatever
// its name: the command refuses what it cannot open), each folder with
// --recursive as the files in it and its subfolders whose extension names a
// kind (.spr, .gra, .eft in any case), each folder's entries in the order of
// their names' bytes; links to folders are not followed. A folder without
// --recursive stays an item: opening it gives the programs' refusal. A folder
// that cannot be read is said on standard error and raises `worst` to 1.
std::vector<BatchItem> ListContainers(const BatchRequest& b, int& worst);

// The output names the items of a batch claim, so that two that would write
// one file are found before anything is written. Names are compared as the
// paths they spell, made lexically normal ("a/./b" is "a/b"), and on Windows
// without regard to case.
class OutputNames {
 public:
  // Claims `path` for `item`: the item that claimed it before, or nullopt.
  std::optional<std::size_t> Claim(const std::string& path, std::size_t item);

 private:
  std::unordered_map<std::string, std::size_t> owners_;
};

// "vask: OUT: both A and B would write it; nothing is written" and the usage
// line: the usage problem of a name clash between two containers.
int RefuseNameClash(const std::string& usageLine, const std::string& out, const std::string& first,
                    const std::string& second, const std::string& hint);

// Counters the progress line shows, bumped from any thread.
struct BatchProgress {
  std::atomic<std::size_t> pictures{0};  // done so far
  std::size_t picturesTotal = 0;         // 0: the line counts containers only
};

struct BatchOutcome {
  int worst = 0;           // the worst exit code
  std::size_t failed = 0;  // items whose code was not 0
};

// Runs work(i) for i in 0..count-1, on `run.jobs` threads when count > 1,
// each item's output kept apart and printed in order as soon as it and
// every item before it are done; with count 1 the work runs here and prints
// as it goes. The progress is shown on a terminal.
struct BatchRun {
  unsigned jobs = 1;
  // An item's name (its container's): one that runs out of memory is said
  // as "vask: NAME: out of memory".
  std::function<std::string(std::size_t)> label;
  // Printed on standard output between two items' outputs that are not empty.
  std::string separator;
  // For each item, the earlier one whose work must be done before its own
  // starts (BatchItem::sameAs), or none; may be empty.
  std::vector<std::size_t> after;
  BatchProgress* progress = nullptr;  // may be null
};

BatchOutcome RunBatch(std::size_t count, const BatchRun& run, const std::function<int(std::size_t)>& work);

// BatchRun::after for these items.
std::vector<std::size_t> SameFileOrder(const std::vector<BatchItem>& items);

// "vask: 300 containers: 298 done, 2 failed" and then `tail` ("; 2000
// pictures written") on standard error: the line that ends a run of more
// than one container.
void PrintBatchSummary(std::size_t count, const BatchOutcome& outcome, const std::string& tail = {},
                       const char* done = "done", const char* failed = "failed");

}  // namespace vask::cli
