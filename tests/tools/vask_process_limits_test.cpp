// vask at the edges of its process, checked on the files it leaves: closed
// standard descriptors, signals at random moments of a multi-threaded
// export, a reader of its output that goes away, a file size limit and an
// address-space limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cut_off.h"
#include "tests/support/fixtures.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

// `frames` frames of `width` × `height`, each with rows of runs in colours
// of its own, so that a picture of the wrong frame or a torn one shows.
Bytes Container(int width, int height, int frames) {
  std::vector<testing::Frame> all;
  for (int f = 0; f < frames; ++f) {
    testing::Frame frame;
    for (int y = 0; y < height; y += 3) {
      const int x = (f * 7 + y) % (width / 2);
      std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width / 2));
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint16_t>(f * 811 + y * 37 + i);
      frame.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), pixels});
    }
    all.push_back(frame);
  }
  return MakeSprContainer(width, height, all);
}

// Every file in `folder` by name and bytes.
std::map<std::string, Bytes> Files(const std::string& folder) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : Entries(folder)) files[name] = ReadBytes(folder + "/" + name);
  return files;
}

// What an interrupted export may leave: no temporary, and only pictures
// that are exactly the ones a whole export writes.
void ExpectOnlyWholePictures(const std::string& folder, const std::map<std::string, Bytes>& whole) {
  for (const auto& [name, bytes] : Files(folder)) {
    EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
    const auto it = whole.find(name);
    if (it == whole.end()) {
      ADD_FAILURE() << "a picture no export writes: " << name;
    } else {
      EXPECT_TRUE(bytes == it->second) << name << " is not the whole picture";
    }
  }
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

// ---------------------------------------------------------------------------
// Closed standard descriptors

TEST(VaskStandardDescriptors, ClosedOnesTakeNoFileAndThePicturesStayExact) {
  TempDir dir;
  const std::string gra = dir.File("g.gra");
  WriteBytes(gra, Container(8, 6, 124));
  // A long folder name, so the listing passes stdio's buffer mid-way.
  const std::string longName = std::string(200, 'd');
  for (const char* format : {"bmp", "png"}) {
    SCOPED_TRACE(format);
    const std::string args = "export " + Quote(gra) + " --format " + format + " -o ";
    const VaskRun whole = RunVaskIn(dir.path(), args + Quote(dir.File("whole")));
    ASSERT_EQ(whole.code, 0) << whole.err;
    const auto pictures = Files(dir.File("whole"));
    ASSERT_EQ(pictures.size(), 124u);
    const std::string out = dir.File(longName);
    const VaskRun closed = RunVaskIn(dir.path(), args + Quote(out) + " <&- >&-");
    // The listing could not be written, as on any output that takes none.
    EXPECT_EQ(closed.code, 1);
    EXPECT_EQ(closed.err, "vask: cannot write to standard output: Bad file descriptor\n");
    EXPECT_TRUE(Files(out) == pictures) << "the listing went into the pictures";
    std::filesystem::remove_all(out);
    std::filesystem::remove_all(dir.File("whole"));
  }
}

// ---------------------------------------------------------------------------
// Signals

TEST(VaskSignals, AtRandomMomentsOfAThreadedExportLeaveNoTemporaryAndOnlyWholePictures) {
  TempDir dir;
  const std::string gra = dir.File("g.gra");
  WriteBytes(gra, Container(160, 120, 40));
  std::map<std::string, std::map<std::string, Bytes>> whole;
  std::map<std::string, double> seconds;
  for (const char* format : {"bmp", "png"}) {
    const auto started = std::chrono::steady_clock::now();
    Background run({VASK_BIN, "export", gra, "--format", format, "-o", dir.File(format)}, dir.File("run.err"));
    ASSERT_EQ(run.Wait(), 0) << run.Err();
    seconds[format] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    whole[format] = Files(dir.File(format));
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 36; ++i) {
    const std::string format = i % 2 == 0 ? "png" : "bmp";
    const int sig = signals[i % 3];
    const std::string out = dir.File("out");
    std::filesystem::remove_all(out);
    Background run({VASK_BIN, "export", gra, "--format", format, "-o", out}, dir.File("run.err"));
    std::uniform_int_distribution<int> moment(0, static_cast<int>(seconds[format] * 1.2e6));
    ::usleep(static_cast<useconds_t>(moment(random)));
    ::kill(run.pid, sig);
    const int code = run.Wait();
    EXPECT_TRUE(code == -sig || code == 0) << "run " << i << " ended with " << code << ": " << run.Err();
    ExpectOnlyWholePictures(out, whole[format]);
  }
}

TEST(VaskSignals, AReaderThatLeavesEndsTheExportAsAFilterWithoutATemporary) {
  TempDir dir;
  const std::string gra = dir.File("g.gra");
  WriteBytes(gra, Container(40, 30, 124));
  const std::string out = dir.File(std::string(200, 'p'));  // the listing passes its buffer mid-way
  Background first({VASK_BIN, "export", gra, "--format", "png", "-o", dir.File("whole")}, dir.File("run.err"));
  ASSERT_EQ(first.Wait(), 0) << first.Err();
  const auto pictures = Files(dir.File("whole"));
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
    std::filesystem::remove_all(out);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody reads
    std::vector<std::string> argv = {VASK_BIN, "export", gra, "--format", "png", "-o", out};
    // A parent that ignores SIGPIPE passes that on: the write fails instead.
    if (ignored) argv.insert(argv.begin(), {"/bin/sh", "-c", "trap '' PIPE; exec \"$0\" \"$@\""});
    Background run(argv, dir.File("run.err"), fds[1]);
    ::close(fds[1]);
    const int code = run.Wait();
    if (ignored) {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(run.Err(), "vask: cannot write to standard output: Broken pipe\n");
    } else {
      EXPECT_EQ(code, -SIGPIPE) << run.Err();
      EXPECT_LT(Entries(out).size(), pictures.size()) << "the export went on after its reader left";
    }
    ExpectOnlyWholePictures(out, pictures);
  }
}

TEST(VaskSignals, AFileSizeLimitIsAFailedWriteWithItsMessage) {
  TempDir dir;
  const std::string gra = dir.File("g.gra");
  WriteBytes(gra, Container(160, 120, 4));  // 57,654-byte pictures
  const std::string out = dir.File("out");
  WriteBytes(dir.File("old.bmp"), {'o', 'l', 'd'});
  struct Case {
    const char* args;
    const char* failing;  // the file named in the message
  };
  const Case cases[] = {
      {"export g.gra -o out", "out/g_01.bmp"},
      {"export g.gra --format png -o out", nullptr},  // small enough: every picture fits
      {"render g.gra --frame 2 -o old.bmp", "old.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::filesystem::remove_all(out);
    // 50 KiB: too small for one BMP, large enough for the PNGs.
    Background run(
        {"/bin/bash", "-c", "cd \"$0\" && ulimit -f 50 && exec \"$1\" " + std::string(c.args), dir.path(), VASK_BIN},
        dir.File("run.err"));
    const int code = run.Wait();
    if (c.failing == nullptr) {
      EXPECT_EQ(code, 0) << run.Err();
      EXPECT_EQ(Entries(out).size(), 4u);
      continue;
    }
    EXPECT_EQ(code, 1);
    const std::string err = run.Err();
    // One English line, then the programs' general write-error text.
    const std::string general = testing::U8(WriteErrorText(FileError::general)) + "\n";
    EXPECT_EQ(err.rfind("vask: " + std::string(c.failing) + ": cannot be written: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n') + 1, err.size() - general.size()) << err;
    EXPECT_TRUE(err.ends_with(general)) << err;
    EXPECT_EQ(Entries(out), std::set<std::string>{});  // none, or an empty folder
    EXPECT_EQ(ReadBytes(dir.File("old.bmp")), (Bytes{'o', 'l', 'd'}));
    for (const std::string& name : Entries(dir.path())) EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
  }
}

// ---------------------------------------------------------------------------
// Writes in place, behind their journal

// A folder that takes no new file, holding files that may be written, and
// the user vask runs as to meet it: root passes any folder's bits, so as
// root vask runs as nobody; anyone else closes the folder to themselves.
struct ClosedFolder {
  TempDir dir;
  testing::JournalHome journals;
  std::string closed = dir.File("closed");
  unsigned uid = ::geteuid() == 0 ? 65534 : ::geteuid();
  std::string cache = journals.HomeFor(uid);
  // A copy of the program that vask's user can reach: the build may lie in
  // a folder only its owner may enter (a clone made under mktemp -d).
  std::string vask = dir.File("vask");

  ClosedFolder() {
    ::chmod(dir.path().c_str(), 0755);
    ::mkdir(closed.c_str(), 0755);
    WriteBytes(vask, ReadBytes(VASK_BIN));
    ::chmod(vask.c_str(), 0755);
  }
  ~ClosedFolder() { ::chmod(closed.c_str(), 0755); }
  // Puts `bytes` at closed/NAME, writable by vask's user, and closes the folder.
  std::string Target(const std::string& name, const Bytes& bytes) {
    ::chmod(closed.c_str(), 0755);
    std::string path = closed + "/" + name;
    WriteBytes(path, bytes);
    ::chmod(path.c_str(), 0666);
    if (::geteuid() != 0) ::chmod(closed.c_str(), 0555);
    return path;
  }
  // What vask's process does before it starts: become the user, find its journals.
  std::function<void()> AsUser(const std::string& cacheHome = {}) const {
    const std::string home = cacheHome.empty() ? cache : cacheHome;
    const unsigned id = uid;
    return [home, id] {
      if (::geteuid() == 0 && (::setgid(id) != 0 || ::setuid(id) != 0)) ::_exit(126);
      ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
    };
  }
  std::string Journals() const { return cache + "/vask"; }
};

TEST(VaskInPlace, KillsAtRandomMomentsLeaveEachTargetOldNewOrPutBackByTheNextCommand) {
  ClosedFolder f;
  const std::string gra = f.dir.File("g.gra"), bmp = f.dir.File("p.bmp");
  WriteBytes(gra, Container(640, 480, 8));
  WriteBytes(bmp, testing::MakeBmp24(640, 480, std::vector<std::uint32_t>(640 * 480, 0x336699)));
  const Bytes old = Container(320, 240, 4);
  const std::vector<std::string> import = {f.vask, "import", gra, "--frame", "1", bmp, "-o"};
  auto run = [&](std::vector<std::string> argv, const std::string& target) {
    argv.push_back(target);
    return argv;
  };
  // The new bytes, and how long a whole write in place takes.
  const std::string target = f.Target("t.gra", old);
  const auto started = std::chrono::steady_clock::now();
  {
    Background whole(run(import, target), f.dir.File("run.err"), -1, f.AsUser());
    ASSERT_EQ(whole.Wait(), 0) << whole.Err();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const Bytes fresh = ReadBytes(target);
  ASSERT_NE(fresh, old);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // The write itself comes last, after the reading and encoding.
  std::uniform_int_distribution<int> moment(static_cast<int>(seconds * 0.4e6), static_cast<int>(seconds * 1.1e6));
  int torn = 0;
  for (int i = 0; i < 60; ++i) {
    f.Target("t.gra", old);
    {
      Background cut(run(import, target), f.dir.File("run.err"), -1, f.AsUser());
      ::usleep(static_cast<useconds_t>(moment(random)));
      ::kill(cut.pid, SIGKILL);
      cut.Wait();
    }
    const Bytes left = ReadBytes(target);
    const bool wasTorn = left != old && left != fresh;
    torn += wasTorn ? 1 : 0;
    // The next command that opens it finds the journal of an unfinished write.
    Background next({f.vask, "info", target}, f.dir.File("next.err"), -1, f.AsUser());
    EXPECT_EQ(next.Wait(), 0) << next.Err();
    const Bytes after = ReadBytes(target);
    EXPECT_TRUE(after == old || after == fresh) << "run " << i << " left a torn file";
    if (wasTorn) {
      EXPECT_EQ(after, old);
      EXPECT_EQ(next.Err(),
                "vask: " + target + ": an earlier write of this file did not finish; its old bytes are back\n");
    }
    EXPECT_EQ(Entries(f.Journals()), std::set<std::string>{});
    EXPECT_EQ(Entries(f.closed), std::set<std::string>{"t.gra"});
  }
  std::printf("[ note ] %d of 60 kills left a torn file that the next command put back\n", torn);
}

TEST(VaskInPlace, AFileSizeLimitOrNoRoomForTheJournalLeavesTheOldFile) {
  ClosedFolder f;
  const std::string gra = f.dir.File("g.gra");
  WriteBytes(gra, Container(160, 120, 2));  // 57,654-byte BMPs
  const std::string unwritable = f.dir.File("root-only");
  ::mkdir(unwritable.c_str(), 0755);  // nobody's journals cannot go there
  const std::string noJournal =
      ": the folder " + f.closed + " takes no new file, and no rollback journal for a write in place can be made in ";
  struct Case {
    const char* name;
    std::size_t oldSize;
    std::string cache;  // XDG_CACHE_HOME for vask
    std::string why;    // the message after "vask: OUT: cannot be written"
  };
  const std::vector<Case> cases = {
      {"the new bytes pass the limit", 10000, f.cache, ": "},
      {"the journal would pass the limit", 100000, f.cache, noJournal + f.Journals() + "\n"},
      {"the cache folder takes no journal", 10000, unwritable, noJournal + unwritable + "/vask\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cache == unwritable && ::geteuid() != 0) continue;  // the user could write it
    const Bytes old = Bytes(c.oldSize, 0x5A);
    const std::string out = f.Target("t.bmp", old);
    Background run(
        {"/bin/bash", "-c", "ulimit -f 50 && exec \"$0\" render \"$1\" --frame 2 -o \"$2\"", f.vask, gra, out},
        f.dir.File("run.err"), -1, f.AsUser(c.cache));
    EXPECT_EQ(run.Wait(), 1);
    const std::string err = run.Err();
    const std::string start = "vask: " + out + ": cannot be written" + c.why;
    EXPECT_EQ(err.substr(0, start.size()), start) << err;
    const std::string general = testing::U8(WriteErrorText(FileError::general)) + "\n";
    const std::string programText = c.why == ": " ? general : testing::U8(WriteErrorText(FileError::cannotMake)) + "\n";
    EXPECT_EQ(err.find('\n') + 1, err.size() - programText.size()) << err;
    EXPECT_TRUE(err.ends_with(programText)) << err;
    EXPECT_EQ(ReadBytes(out), old);
    EXPECT_EQ(Entries(f.Journals()), std::set<std::string>{});
    EXPECT_EQ(Entries(f.closed), std::set<std::string>{"t.bmp"});
  }
}

// ---------------------------------------------------------------------------
// Memory

// vask run in `dir` by bash with a limit set first ("-v 20000").
int RunLimited(const std::string& dir, const std::string& limit, const std::string& args, std::string& err) {
  Background run({"/bin/bash", "-c", "cd \"$0\" && ulimit " + limit + " && exec \"$1\" " + args, dir, VASK_BIN},
                 dir + "/.run.err");
  const int code = run.Wait();
  err = run.Err();
  return code;
}

TEST(VaskOutOfMemory, NoCommandAbortsUnderAnyAddressSpaceLimit) {
  if (Sanitized()) GTEST_SKIP() << "a sanitizer reserves more address space than any limit here";
  TempDir dir;
  WriteBytes(dir.File("g.gra"), Container(640, 480, 8));
  WriteBytes(dir.File("e.eft"), MakeEftContainer(320, 240, {{{{0, 0, std::vector<std::uint16_t>(320, 0x1234)}}}}));
  WriteBytes(dir.File("p.bmp"), testing::MakeBmp24(640, 480, std::vector<std::uint32_t>(640 * 480, 0x336699)));
  struct Command {
    std::string args;
    std::string output;  // the file or folder it writes
  };
  const std::vector<Command> commands = {
      {"export g.gra --format png -o png", "png"},
      {"export g.gra -o bmp", "bmp"},
      {"export g.gra --animate a.gif", "a.gif"},
      {"export g.gra --animate a.webp --frames 1-4", "a.webp"},
      {"render e.eft -o r.bmp", "r.bmp"},
      {"thumbnail g.gra t.png --size 512", "t.png"},
      {"import g.gra --frame 2 p.bmp -o i.gra", "i.gra"},
      {"check g.gra e.eft", ""},
      {"info g.gra --json", ""},
  };
  auto outputOf = [&](const Command& c) {
    std::map<std::string, Bytes> files;
    if (c.output.empty()) return files;
    const std::string path = dir.File(c.output);
    if (std::filesystem::is_directory(path)) return Files(path);
    if (std::filesystem::exists(path)) files[c.output] = ReadBytes(path);
    return files;
  };
  std::vector<std::map<std::string, Bytes>> whole;
  for (const Command& c : commands) {
    std::string err;
    ASSERT_EQ(RunLimited(dir.path(), "-c 0", c.args, err), 0) << c.args << ": " << err;
    whole.push_back(outputOf(c));
    if (!c.output.empty()) std::filesystem::remove_all(dir.File(c.output));
  }
  const std::set<std::string> inputs = {"g.gra", "e.eft", "p.bmp", ".run.err"};
  // From the least the program loads in to well above what any command needs.
  std::string err;
  long least = 4000;
  while (least < 64000 && RunLimited(dir.path(), "-v " + std::to_string(least), "--version", err) != 0)
    least += least / 4;
  int refused = 0;
  for (long kib = least; kib < 400000; kib += kib / 2) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const Command& c = commands[i];
      SCOPED_TRACE(c.args + " under ulimit -v " + std::to_string(kib));
      const int code = RunLimited(dir.path(), "-v " + std::to_string(kib), c.args, err);
      EXPECT_TRUE(code == 0 || code == 1) << "exit " << code << ": " << err;
      if (code == 1) {
        ++refused;
        // vask's own line first (after it, at most the programs' text for a
        // write that failed and, of several containers, the summary).
        EXPECT_EQ(err.rfind("vask: ", 0), 0u) << err;
        EXPECT_TRUE(err.ends_with("\n")) << err;
        EXPECT_EQ(err.find("terminate"), std::string::npos) << err;
      }
      // Nothing half made: what is there is what a whole run writes.
      for (const auto& [name, bytes] : outputOf(c)) {
        const auto it = whole[i].find(name);
        EXPECT_TRUE(it != whole[i].end() && it->second == bytes) << name << " is not what a whole run writes";
        if (code == 1 && c.output == name) ADD_FAILURE() << "a failed run left " << name;
      }
      for (const std::string& name : Entries(dir.path()))
        EXPECT_TRUE(inputs.count(name) == 1 || name == c.output) << "left behind: " << name;
      if (!c.output.empty()) std::filesystem::remove_all(dir.File(c.output));
    }
  }
  EXPECT_GT(refused, 0) << "no limit was tight enough to matter";
}

// Step by step from the least the program loads in: under a limit so tight
// that the locale's conversion cannot start, a name that is good text must
// not be called one that is not; and where the C++ runtime has no memory
// even for the exception it would throw, the run still ends with exit 1.
TEST(VaskOutOfMemory, JustAboveTheLeastItLoadsInNoNameIsBlamedAndNothingAborts) {
  if (Sanitized()) GTEST_SKIP() << "a sanitizer reserves more address space than any limit here";
  TempDir dir;
  WriteBytes(dir.File("\xc3\xa9.gra"), MakeSprContainer(2, 2, {{{0, 0, {1}}}}));
  std::string err;
  long least = 4000;
  // The dynamic loader's own failure (127) marks the limits below main.
  while (least < 64000 && RunLimited(dir.path(), "-v " + std::to_string(least), "--version", err) == 127) least += 20;
  int shown = 0;
  for (long kib = least; kib < least + 4000; kib += 20) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    const int code = RunLimited(dir.path(), "-v " + std::to_string(kib), "info \xc3\xa9.gra", err);
    EXPECT_EQ(err.find("no text of the locale's encoding"), std::string::npos) << err;
    EXPECT_TRUE(code == 0 || code == 1) << "exit " << code << ": " << err;
    shown += code == 0;
  }
  EXPECT_GT(shown, 0) << "no limit was loose enough to show the file";
}

}  // namespace
}  // namespace vask
