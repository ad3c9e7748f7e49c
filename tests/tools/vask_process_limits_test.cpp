// vask at the edges of its process, checked on the files it leaves: closed
// standard descriptors, signals at random moments of a multi-threaded
// export, a reader of its output that goes away and a file size limit.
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
  WriteBytes(gra, Container(40, 30, 60));
  const std::string out = dir.File(std::string(200, 'p'));  // the listing fills a buffer early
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

}  // namespace
}  // namespace vask
