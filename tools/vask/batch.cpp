/*
 * Runs one piece of work for each of many containers and prints the results in the order of the
 * items, however many threads take part. The options become a request, the request a list of items
 * with folders expanded, and RunBatch calls the work with each item's index. Worker threads draw
 * indices from a shared counter and fill one slot per item, while the calling thread alone prints
 * finished slots. An item whose file appeared earlier in the list can be made to wait for that
 * earlier item.
 */
#include "tools/vask/batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

#include "platform/files.h"
#include "tools/vask/cli.h"
#include "tools/vask/workers.h"
#include "tools/vask/messages.h"
#include "tools/vask/paths.h"
#include "tools/vask/stdio.h"

namespace vask::cli {

const char* const kBatchOptionsHelp =
    "  -j N             containers worked on at once, 1-256 (default: the\n"
    "                   processors available); -j 1 does them one after the\n"
    "                   other in the order given\n"
    "  -r, --recursive  a folder stands for the containers in it and in its\n"
    "                   subfolders (.spr, .gra, .eft in any case), each folder's\n"
    "                   names in byte order; links to folders are not followed\n";

std::string TakeBatchOptions(const Args& a, BatchRequest& b) {
  b.args = a.positional;
  b.recursive = a.Has(kRecursiveOption) || a.Has(kRecursiveShort);
  // 0 stands for an absent option, which the accepted range of 1 to 256 cannot produce.
  int jobs = 0;
  if (!TakeNumber(a, kJobsOption, 1, 256, jobs)) return "-j takes a number from 1 to 256";
  b.jobs = jobs > 0 ? static_cast<unsigned>(jobs) : AvailableProcessors();
  if (b.args.empty()) return "no file given";
  for (const std::string& arg : b.args)
    if (std::string problem = EmptyNameProblem(arg, "FILE"); !problem.empty()) return problem;
  return {};
}

unsigned AvailableProcessors() {
#if defined(__linux__)
  // The affinity mask counts the processors this process may use: a process bound to 2 of 16 gets
  // 2. If the call fails, the general count below serves, and as that may be 0 it is raised to 1.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

namespace fs = std::filesystem;

// What each level of the recursion shares; it only refers to the caller's objects and must not
// outlive them.
struct Walk {
  const BatchRequest& request;
  std::vector<BatchItem>& items;
  int& worst;
};

// The containers in `folder` (the path so far) and below it, `dir` being
// its place below the argument `root`.
void WalkFolder(Walk& w, const std::string& root, const std::string& folder, const std::string& dir) {
  std::error_code ec;
  struct Entry {
    std::string name;
    bool folder;
  };
  std::vector<Entry> entries;
  for (fs::directory_iterator it(LibraryPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    // symlink_status looks at the link itself, so a link to a folder is not entered and a loop of
    // links cannot trap the walk. An entry whose status cannot be read counts as no folder.
    const bool isFolder = it->symlink_status(kindError).type() == fs::file_type::directory;
    entries.push_back({NativeName(it->path().filename()), isFolder});
  }
  // A folder that fails part way adds none of its entries, but the walk goes on with the others
  // and the exit code remembers the failure.
  if (ec) {
    Error(Shown(folder) + ": the folder cannot be read: " + ec.message());
    w.worst = std::max(w.worst, kExitRefused);
    return;
  }
  // Directories are read in no fixed order. Files and subfolders are sorted together, so the
  // contents of folder "b" come between "a.spr" and "c.spr".
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const Entry& e : entries) {
    const std::string path = Joined(folder, e.name);
    if (e.folder)
      WalkFolder(w, root, path, Joined(dir, e.name));
    else if (KindFor(e.name, std::nullopt))
      w.items.push_back({path, root, dir});
  }
}

}  // namespace

// Marks each item that is the same file as an earlier one.
void MarkSameFiles(std::vector<BatchItem>& items) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> first;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto path = PathText(items[i].arg);
    FileInfo info;
    // Standard streams and paths without readable file information stay unmarked and are treated
    // as files of their own.
    if (IsStandardStream(items[i].arg) || !path || PathInfo(path->c_str(), true, info) != FileError::none) continue;
    // The first index stays in the map: if items 0, 2 and 5 are one file, both 2 and 5 point at 0.
    // A mark therefore always names an earlier item.
    const auto [at, added] = first.try_emplace({info.device, info.inode}, i);
    if (!added) items[i].sameAs = at->second;
  }
}

std::vector<BatchItem> ListContainers(const BatchRequest& b, int& worst) {
  std::vector<BatchItem> items;
  Walk w{b, items, worst};
  for (const std::string& arg : b.args) {
    std::error_code ec;
    // If the check itself fails, the argument is kept as a plain item. A plain argument is taken
    // whatever its extension; only the folder walk filters by name.
    if (b.recursive && !IsStandardStream(arg) && fs::is_directory(LibraryPath(arg), ec)) {
      WalkFolder(w, arg, arg, "");
      continue;
    }
    items.push_back({arg, DirName(arg), ""});
  }
  if (items.size() > 1) MarkSameFiles(items);
  return items;
}

// One entry per item, in the order RunBatch counts them. The runner waits only on an entry smaller
// than the item's own index.
std::vector<std::size_t> SameFileOrder(const std::vector<BatchItem>& items) {
  std::vector<std::size_t> after;
  for (const BatchItem& item : items) after.push_back(item.sameAs);
  return after;
}

std::optional<std::size_t> OutputNames::Claim(const std::string& path, std::size_t item) {
  // Compares spellings without touching the disk, so the outputs need not exist: "out/./a.png" and
  // "out/a.png" are one key.
  std::string key = LibraryPath(path).lexically_normal().generic_string();
#if defined(_WIN32)
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
  const auto [at, added] = owners_.try_emplace(std::move(key), item);
  // An item may claim its own name again; only another item's claim is a clash, answered with the
  // index of the first owner.
  if (added || at->second == item) return std::nullopt;
  return at->second;
}

int RefuseNameClash(const std::string& usageLine, const std::string& out, const std::string& first,
                    const std::string& second, const std::string& hint) {
  return Usage(usageLine, Shown(out) + ": both " + Shown(first) + " and " + Shown(second) +
                              " would write it; nothing is written" + (hint.empty() ? "" : " (" + hint + ")"));
}

namespace {

// The line that rewrites itself on a terminal, at most ten times a second.
class ProgressLine {
 public:
  ProgressLine(std::size_t count, const BatchProgress* counts)
      : enabled_(IsTerminal(stdout)), count_(count), counts_(counts) {}
  void Draw(std::size_t done, bool now) {
    if (!enabled_) return;
    const auto t = std::chrono::steady_clock::now();
    if (!now && t - last_ < std::chrono::milliseconds(100)) return;
    last_ = t;
    std::printf("\r%zu/%zu containers", done, count_);
    if (counts_ != nullptr && counts_->picturesTotal > 0)
      std::printf(", %zu/%zu pictures", counts_->pictures.load(), counts_->picturesTotal);
    std::fflush(stdout);
  }
  // Returns to the line's start and erases it, so that no rest of the progress text stays beside
  // what is printed next.
  void Clear() {
    if (enabled_) std::printf("\r\033[K");
  }

 private:
  bool enabled_;
  std::size_t count_;
  const BatchProgress* counts_;
  std::chrono::steady_clock::time_point last_{};
};

// Filled by the one thread that runs the item. In a threaded run `done` is guarded by the runner's
// mutex, and the other fields are read only after it is true.
struct Slot {
  CapturedOutput output;
  int code = 0;
  bool outOfMemory = false;
  bool done = false;
};

// One item's work with its output kept in its slot; what no work can report
// itself (memory, a thread the system refused) ends the item, not the run.
void RunCaptured(const std::function<int(std::size_t)>& work, std::size_t i, Slot& slot) {
  CaptureOutput(&slot.output);
  // Stands unless the work returns, so an exception counts as a failure.
  int code = kExitRefused;
  bool outOfMemory = false;
  try {
    code = work(i);
  } catch (const std::bad_alloc&) {
    // Only a flag is set, since building a message here could run out of memory again.
    outOfMemory = true;
  } catch (const std::system_error& e) {
    try {
      slot.output.err += std::string("vask: ") + e.what() + "\n";
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  }
  CaptureOutput(nullptr);
  slot.code = code;
  slot.outOfMemory = outOfMemory;
}

void Print(Slot& slot, const std::string& label, const std::string& separator, bool& printed) {
  // The separator goes only between outputs that have text: "a", "" and "b" print as a, separator,
  // b.
  if (printed && !slot.output.out.empty()) std::fwrite(separator.data(), 1, separator.size(), stdout);
  printed = printed || !slot.output.out.empty();
  std::fwrite(slot.output.out.data(), 1, slot.output.out.size(), stdout);
  // Standard output is flushed before the errors are written, so an item's messages follow its own
  // output on a terminal.
  std::fflush(stdout);
  std::fwrite(slot.output.err.data(), 1, slot.output.err.size(), stderr);
  if (slot.outOfMemory) std::fprintf(stderr, "vask: %s: out of memory\n", label.c_str());
  // Lets go of the printed text, so a long run does not keep each item's output to the end.
  slot.output = CapturedOutput{};
}

// Keeps references to the caller's `run` and `work`, which must outlive it.
class Runner {
 public:
  Runner(std::size_t count, const BatchRun& run, const std::function<int(std::size_t)>& work)
      : slots_(count), run_(run), work_(work), line_(count, run.progress) {}

  BatchOutcome Run() {
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(std::max(run_.jobs, 1u), slots_.size()));
    if (threads > 1) Start(threads);
    // Without worker threads, because one job was enough or none started, the calling thread does
    // the items itself.
    if (threads_.empty()) {
      for (std::size_t i = 0; i < slots_.size(); ++i) {
        RunCaptured(work_, i, slots_[i]);
        slots_[i].done = true;
        Show(i);
      }
    } else {
      Collect();
    }
    for (std::thread& t : threads_) t.join();
    line_.Clear();
    return outcome_;
  }

 private:
  void Start(unsigned threads) {
    StartWorkers(
        threads, [this] { Work(); }, threads_);
  }

  void Work() {
    for (;;) {
      // Hands each index to exactly one worker, in rising order, which the wait below relies on.
      const std::size_t i = next_.fetch_add(1);
      if (i >= slots_.size()) return;
      // The earlier item of the same file was taken before this one and
      // waits for nothing later, so this wait ends.
      if (i < run_.after.size() && run_.after[i] < i) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return slots_[run_.after[i]].done; });
      }
      RunCaptured(work_, i, slots_[i]);
      {
        // Set under the mutex so that a waiting thread cannot test `done` and then miss the
        // notification. The lock also makes the slot's contents visible to the thread that prints
        // them.
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[i].done = true;
      }
      changed_.notify_all();
    }
  }

  // Prints each item's output in order as soon as it is done.
  void Collect() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < slots_.size();) {
      if (!slots_[i].done) {
        // The time limit lets the progress line move while a long item runs. `i` is not advanced,
        // so the slot is tested again under the lock.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        line_.Draw(i, false);
        lock.lock();
        continue;
      }
      // Printing happens without the lock, so a slow terminal does not hold up workers that want
      // to report.
      lock.unlock();
      Show(i);
      lock.lock();
      ++i;
    }
  }

  // Runs on the calling thread alone, which is why the printing state and the outcome need no
  // lock.
  void Show(std::size_t i) {
    Slot& slot = slots_[i];
    line_.Clear();
    std::string label = "a container";
    try {
      if (run_.label) label = Shown(run_.label(i));
    } catch (const std::bad_alloc&) {
      // named less well, but named
    }
    Print(slot, label, run_.separator, printed_);
    outcome_.worst = std::max(outcome_.worst, slot.code);
    if (slot.code != kExitOk) ++outcome_.failed;
    line_.Draw(i + 1, true);
  }

  std::vector<Slot> slots_;
  const BatchRun& run_;
  const std::function<int(std::size_t)>& work_;
  ProgressLine line_;
  bool printed_ = false;  // some item's output reached standard output
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
  BatchOutcome outcome_;
};

}  // namespace

BatchOutcome RunBatch(std::size_t count, const BatchRun& run, const std::function<int(std::size_t)>& work) {
  BatchOutcome outcome;
  if (count == 0) return outcome;
  if (count == 1) {
    // A single item runs uncaptured: its output appears as it is written, and exceptions go to the
    // caller.
    outcome.worst = work(0);
    outcome.failed = outcome.worst != kExitOk ? 1 : 0;
    return outcome;
  }
  Runner runner(count, run, work);
  return runner.Run();
}

// Standard output is flushed first so the summary comes last. With 5 containers of which 2 failed,
// the line counts 3 under `done` and 2 under `failed`.
void PrintBatchSummary(std::size_t count, const BatchOutcome& outcome, const std::string& tail, const char* done,
                       const char* failed) {
  std::fflush(stdout);
  std::fprintf(stderr, "vask: %zu containers: %zu %s, %zu %s%s\n", count, count - outcome.failed, done, outcome.failed,
               failed, tail.c_str());
}

}  // namespace vask::cli
