// vask at the edges of its process, checked on the files it leaves: closed
// standard descriptors, signals at random moments of a multi-threaded
// export, a reader of its output that goes away, a file size limit and an
// address-space limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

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
    EXPECT_EQ(err.rfind("vask: cannot write " + std::string(c.failing) + ": ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(Entries(out), std::set<std::string>{});  // none, or an empty folder
    EXPECT_EQ(ReadBytes(dir.File("old.bmp")), (Bytes{'o', 'l', 'd'}));
    for (const std::string& name : Entries(dir.path())) EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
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
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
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

}  // namespace
}  // namespace vask
