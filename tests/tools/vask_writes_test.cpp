// What vask writes, and where, checked on the real files afterwards: two
// imports of one container at once, a signal in the middle of a write, the
// .bak, names that are bytes rather than text, names that would leave the
// output folder, long paths, and outputs that are the input itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/export.h"
#include "core/open.h"
#include "editor/open.h"
#include "platform/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"
#include "tests/tools/vask_process.h"

namespace vask {
namespace {

using testing::MakeBmp24;

// lstat reports on a link itself and not on its target, so S_ISLNK and S_ISREG can tell whether a
// link was kept or replaced. A missing path gives 0, which passes neither test.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A two-frame 2 × 1 container and two pictures, one for each frame.
struct TwoFrames {
  // Members are initialised in the order they stand here: gra is built from dir, so dir has to
  // come first. The constructor body then writes the files.
  TempDir dir;
  std::string gra = dir.File("g.gra");
  Bytes original = MakeSprContainer(2, 1, {{{0, 0, {0xF800, 0xF800}}}, {{0, 0, {0x07E0, 0x07E0}}}});
  TwoFrames() {
    WriteBytes(gra, original);
    WriteBytes(dir.File("one.bmp"), MakeBmp24(2, 1, {0xFFFFFF, 0x000000}));
    WriteBytes(dir.File("two.bmp"), MakeBmp24(2, 1, {0x000000, 0x0000FF}));
  }
  // Both pictures applied one after the other, as one run would.
  Bytes Both() {
    // The import runs on a copy and writes to a third name, so g.gra stays as the constructor left
    // it. Both files are removed again because the tests compare the whole folder listing.
    const std::string copy = dir.File("both.gra");
    WriteBytes(copy, original);
    const auto r = testing::RunVaskIn(dir.path(), "import " + Quote(copy) + " --frame 1 " + Quote(dir.File("one.bmp")) +
                                                      " --frame 2 " + Quote(dir.File("two.bmp")) + " -o " +
                                                      Quote(dir.File("both.out")));
    EXPECT_EQ(r.code, 0) << r.err;
    Bytes b = ReadBytes(dir.File("both.out"));
    std::filesystem::remove(copy);
    std::filesystem::remove(dir.File("both.out"));
    return b;
  }
};

// ---------------------------------------------------------------------------
// Two imports at once

TEST(VaskImportsAtOnce, TheSecondWaitsForTheFirstAndAppliesItsFrameOnTop) {
  TwoFrames t;
  // Worked out before the first import starts, so g.gra is still free. The run leaves .vask-stderr
  // in the folder, which is why that name is in the listing checked at the end.
  const Bytes both = t.Both();
  // The held process creates ready when it reaches the step, and goes on once the test creates
  // release. The order of events therefore rests on files and not on timing.
  const std::string ready = t.dir.File("ready"), release = t.dir.File("release");
  // The first is caught after its read, right before its rename.
  Background first(Seam("rename", "/g.gra", "hold:" + ready + ":" + release,
                        {"import", t.gra, "--frame", "1", t.dir.File("one.bmp")}),
                   t.dir.File("first.err"));
  ASSERT_TRUE(WaitForFile(ready, 10000)) << first.Err();
  // No seam and no --wait here: this is a plain import with the default waiting time, started
  // while the first still stands before its rename.
  Background second({VASK_BIN, "import", t.gra, "--frame", "2", t.dir.File("two.bmp")}, t.dir.File("second.err"));
  ::usleep(300 * 1000);
  // After 300 ms the second must still be alive. Had it ended, it would either have been refused
  // or have written without regard to the first.
  EXPECT_TRUE(second.Running()) << "the second import did not wait: " << second.Err();
  // The first has not renamed yet, so the container must still hold its old bytes in full. New
  // data may only appear through the rename.
  EXPECT_EQ(ReadBytes(t.gra), t.original);

  // Vaskmend cannot open it meanwhile either.
  {
    // The editor code runs inside the test process, while the container is held by another
    // process. One queued file must lead to exactly one message box, with the text for a container
    // that cannot be opened.
    EditorState s;
    s.Create();
    testing::ScriptedUi ui;
    ui.QueueFile(testing::T(t.gra));
    OpenContainer(s, ui, SpriteKind::gra);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, EditorRefusalText(OpenFailure::cannotOpen, testing::T(t.gra).c_str()));
  }

  // An empty file is enough, as only its existence counts. From here the first finishes its
  // rename, and the second gets its turn.
  WriteBytes(release, {});
  EXPECT_EQ(first.Wait(), 0) << first.Err();
  EXPECT_EQ(second.Wait(), 0) << second.Err();
  // Had the second read the container before the first's rename, its own rename would have put the
  // old frame 1 back. Equality with the two-frame result shows that it read afterwards.
  EXPECT_EQ(ReadBytes(t.gra), both) << "an import was lost";
  // The second import started from a container that already had the new frame 1, yet the .bak
  // still holds the bytes from before both. A later import must not overwrite it with a
  // half-changed state.
  EXPECT_EQ(ReadBytes(t.gra + ".bak"), t.original);
  // The full listing also shows that neither import left a temporary behind.
  EXPECT_EQ(Entries(t.dir.path()), (std::set<std::string>{"first.err", "g.gra", "g.gra.bak", "one.bmp", "ready",
                                                          "release", "second.err", "two.bmp", ".vask-stderr"}));
}

TEST(VaskImportsAtOnce, ASecondThatMayNotWaitIsRefusedAndChangesNothing) {
  TwoFrames t;
  const std::string ready = t.dir.File("ready"), release = t.dir.File("release");
  Background first(Seam("rename", "/g.gra", "hold:" + ready + ":" + release,
                        {"import", t.gra, "--frame", "1", t.dir.File("one.bmp")}),
                   t.dir.File("first.err"));
  ASSERT_TRUE(WaitForFile(ready, 10000)) << first.Err();
  // 0 asks for no waiting at all, 1 for a wait that runs out while the first is still held. Both
  // must end in the same refusal, with the given number repeated in the message.
  for (const char* wait : {"0", "1"}) {
    const auto r = testing::RunVaskIn(
        t.dir.path(), "import " + Quote(t.gra) + " --wait " + wait + " --frame 2 " + Quote(t.dir.File("two.bmp")));
    EXPECT_EQ(r.code, 1) << wait;
    // The whole error output is compared: one English line with the path and the seconds, then the
    // same text the editor shows for this refusal.
    EXPECT_EQ(r.err, "vask: " + t.gra + ": another program has the file open (waited " + wait +
                         " s); nothing written\n" +
                         testing::U8(EditorRefusalText(OpenFailure::cannotOpen, testing::T(t.gra).c_str())) + "\n");
  }
  WriteBytes(release, {});
  ASSERT_EQ(first.Wait(), 0) << first.Err();
  // Only the first one's frame: the refused one changed nothing.
  WriteBytes(t.dir.File("copy.gra"), t.original);
  // The expected bytes come from vask itself, run with frame 1 alone on an untouched copy, so the
  // test does not depend on how a frame is encoded.
  const auto alone =
      testing::RunVaskIn(t.dir.path(), "import " + Quote(t.dir.File("copy.gra")) + " --frame 1 " +
                                           Quote(t.dir.File("one.bmp")) + " -o " + Quote(t.dir.File("alone.gra")));
  ASSERT_EQ(alone.code, 0) << alone.err;
  EXPECT_EQ(ReadBytes(t.gra), ReadBytes(t.dir.File("alone.gra")));
}

// ---------------------------------------------------------------------------
// A signal during a write

TEST(VaskSignals, EndAWriteWithoutLeavingATemporaryOrABak) {
  // Each signal gets a fresh folder and container, so what one round leaves cannot hide a fault in
  // the next.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TwoFrames t;
    const std::string ready = t.dir.File("ready");
    // Unlike hold, stop is given no release file. The process stays in the middle of its write
    // until the signal ends it.
    Background run(Seam("write", "/g.gra", "stop:" + ready, {"import", t.gra, "--frame", "1", t.dir.File("one.bmp")}),
                   t.dir.File("run.err"));
    ASSERT_TRUE(WaitForFile(ready, 10000)) << run.Err();
    // Five names are known: g.gra, one.bmp, two.bmp, ready and run.err. The sixth proves that the
    // signal arrives while a temporary exists; without it the later check for leftovers would show
    // nothing.
    EXPECT_EQ(Entries(t.dir.path()).size(), 6u);  // the temporary is there
    ::kill(run.pid, sig);
    // Wait gives the negative signal number for a process ended by a signal, for example -15 for
    // SIGTERM. Cleaning up and then leaving with an ordinary exit code would fail here, since a
    // caller could not see the interruption.
    EXPECT_EQ(run.Wait(), -sig);
    EXPECT_EQ(Entries(t.dir.path()), (std::set<std::string>{"g.gra", "one.bmp", "ready", "run.err", "two.bmp"}));
    EXPECT_EQ(ReadBytes(t.gra), t.original);
    // The killed writer's lock went with it.
    const auto r = testing::RunVaskIn(t.dir.path(),
                                      "import " + Quote(t.gra) + " --wait 0 --frame 1 " + Quote(t.dir.File("one.bmp")));
    // With --wait 0 a lock that was still held would be refused at once, so success means that it
    // is free.
    EXPECT_EQ(r.code, 0) << r.err;
  }
}

// Six frames are exported and the stop comes at the fourth picture, so the signal falls between
// finished pictures and ones not yet begun.
TEST(VaskSignals, AnExportStoppedMidWayLeavesOnlyWholePictures) {
  TempDir dir;
  WriteBytes(dir.File("g.gra"), MakeSprContainer(2, 1, std::vector<testing::Frame>(6, {{0, 0, {1, 2}}})));
  const std::string ready = dir.File("ready");
  Background run(Seam("write", "g_04.bmp", "stop:" + ready, {"export", dir.File("g.gra"), "-o", dir.File("out")}),
                 dir.File("run.err"));
  ASSERT_TRUE(WaitForFile(ready, 10000)) << run.Err();
  ::kill(run.pid, SIGTERM);
  EXPECT_EQ(run.Wait(), -SIGTERM);
  for (const std::string& name : Entries(dir.File("out"))) {
    EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
    // A whole 2 × 1 picture has 54 bytes of headers and one row: 2 pixels × 3 bytes = 6, padded to
    // a multiple of four, so 8. That makes 62, and a cut file would be shorter.
    EXPECT_EQ(ReadBytes(dir.File("out/" + name)).size(), 54u + 8u) << name;
  }
}

// ---------------------------------------------------------------------------
// The .bak

TEST(VaskImportBak, KeepsTheOriginalsBitsAndIsNotLeftByAFailedImport) {
  {
    TwoFrames t;
    ::chmod(t.gra.c_str(), 0600);
    const auto r =
        testing::RunVaskIn(t.dir.path(), "import " + Quote(t.gra) + " --frame 1 " + Quote(t.dir.File("one.bmp")));
    ASSERT_EQ(r.code, 0) << r.err;
    // The mask 07777 drops the file type bits that lstat returns along with the permissions. The
    // .bak holds the same data as the container, so it must not be open to more users.
    EXPECT_EQ(ModeOf(t.gra + ".bak") & 07777, 0600u) << "a private container got a readable .bak";
    EXPECT_EQ(ModeOf(t.gra) & 07777, 0600u);
    EXPECT_EQ(ReadBytes(t.gra + ".bak"), t.original);
  }
  // One way for an import to fail. An empty seam runs the program as it is, otherwise its three
  // parts go to Seam. err is the end of the expected error output, not all of it.
  struct Case {
    const char* name;
    mode_t mode;
    bool holdLock;
    std::vector<std::string> seam;  // step, suffix, action
    std::string err;
  };
  // The English line, then the programs' text: the write-error text of the
  // code, or Vaskmend's for a container it cannot open.
  auto failed = [](const std::string& cause, FileError code) {
    return "/g.gra: cannot be written: " + cause + "\n" + testing::U8(WriteErrorText(code)) + "\n";
  };
  const std::string readFailed = testing::U8(ReadFailedText(TX("")));
  // Everything before the first space is cut off and the space itself stays, so the rest can be
  // compared as the end of the output whatever path stands in front.
  const std::string vaskmendReadFailed = readFailed.substr(readFailed.find(' ')) + "\n";
  // The suffix "/g.gra" does not match a name ending in "/g.gra.bak", so the injected errors
  // strike the container's own step and not that of its .bak.
  const Case cases[] = {
      {"read-only container", 0444, false, {}, failed("the file is read-only", FileError::accessDenied)},
      {"container another program holds", 0644, true, {}, vaskmendReadFailed},
      {"disk full", 0644, false, {"write", "/g.gra", "fail:112"}, failed("the disk is full", FileError::diskFull)},
      {"failed rename",
       0644,
       false,
       {"rename", "/g.gra", "fail:31"},
       failed("the system could not read or write it", FileError::general)},
      // An errno no code names is said in the system's words (EMFILE).
      {"too many open files",
       0644,
       false,
       {"rename", "/g.gra", "fail:" + std::to_string(kErrnoErrorBase + EMFILE)},
       failed(std::strerror(EMFILE), FileError{kErrnoErrorBase + EMFILE})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoFrames t;
    ::chmod(t.gra.c_str(), c.mode);
    // -1 means that no lock was taken, and the close below is then skipped.
    int lock = -1;
    if (c.holdLock) {
      // flock belongs to the open file, so this descriptor in the test process conflicts with the
      // one the import opens. LOCK_EX works on a read-only descriptor too.
      lock = ::open(t.gra.c_str(), O_RDONLY);
      ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    }
    // --wait 0 makes the case with the held container fail at once instead of after the default
    // wait. The other cases are not affected by it.
    const std::vector<std::string> args = {"import", t.gra, "--wait", "0", "--frame", "1", t.dir.File("one.bmp")};
    std::vector<std::string> argv = {VASK_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    // Seam takes the arguments without the program path, as in the tests above, so its result
    // replaces argv instead of being added to it.
    if (!c.seam.empty()) argv = Seam(c.seam[0], c.seam[1], c.seam[2], args);
    Background run(argv, t.dir.File("run.err"));
    EXPECT_EQ(run.Wait(), 1);
    const std::string err = run.Err();
    // Compares only the end of the output. The length is checked first because the sizes are
    // unsigned: with a shorter output the subtraction would wrap round and compare would throw.
    EXPECT_TRUE(err.size() >= c.err.size() && err.compare(err.size() - c.err.size(), c.err.size(), c.err) == 0) << err;
    if (lock >= 0) ::close(lock);
    EXPECT_EQ(ReadBytes(t.gra), t.original);
    // Neither a .bak nor a temporary may remain, whether the import failed before writing, during
    // the write or at the rename.
    EXPECT_EQ(Entries(t.dir.path()), (std::set<std::string>{"g.gra", "one.bmp", "run.err", "two.bmp"}));
  }
}

// ---------------------------------------------------------------------------
// Names are bytes

TEST(VaskNames, EveryPathIsTheNameGivenByteForByte) {
  TempDir dir;
  // The byte 0xFE occurs nowhere in valid UTF-8. Any step that turns the name into text and back
  // would change it, for instance to "x?".
  const std::string odd = "x\xFE";  // no UTF-8: a name only as bytes
  const std::string gra = dir.File(odd + ".gra");
  const Bytes original = MakeSprContainer(2, 1, {{{0, 0, {0xF800, 0xF800}}}});
  WriteBytes(gra, original);
  WriteBytes(dir.File("x?.gra"), {'k', 'e', 'e', 'p'});  // what a lossy name would hit
  // The default output name of a render would become this one if the odd byte were replaced, so
  // this file must survive as well.
  WriteBytes(dir.File("x?_01.bmp"), {'k', 'e', 'e', 'p'});
  WriteBytes(dir.File(odd + "p.bmp"), MakeBmp24(2, 1, {0xFFFFFF, 0x000000}));
  auto run = [&](const std::string& args) { return testing::RunVaskIn(dir.path(), args); };
  // All in a UTF-8 locale, where those bytes are no text.
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // These two only read. They show that the name reaches the open call unchanged before the
  // writing commands are tried.
  EXPECT_EQ(run("info " + Quote(gra)).code, 0);
  EXPECT_EQ(run("check " + Quote(gra)).code, 0);

  auto r = run("render " + Quote(gra));
  ASSERT_EQ(r.code, 0) << r.err;
  // Without -o the name is made from the container's and printed, so the odd byte has to survive
  // both in the file name and on standard output.
  EXPECT_EQ(r.out, dir.File(odd + "_01.bmp") + "\n");
  EXPECT_EQ(ReadBytes(dir.File(odd + "_01.bmp")).size(), 54u + 8u);

  r = run("render " + Quote(gra) + " -o " + Quote(dir.File(odd + "o.bmp")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(testing::FileExists(dir.File(odd + "o.bmp")));

  // Here the byte stands in the folder and in the name pattern at once. {frame} gives a plain 1,
  // not the 01 of the default name, and .bmp is added.
  r = run("export " + Quote(gra) + " -o " + Quote(dir.File(odd + "dir")) + " --name " + Quote(odd + "{frame}"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Entries(dir.File(odd + "dir")), std::set<std::string>{odd + "1.bmp"});

  r = run("import " + Quote(gra) + " --frame 1 " + Quote(dir.File(odd + "p.bmp")));
  ASSERT_EQ(r.code, 0) << r.err;
  // The .bak name is made by adding to the given path, so it too must keep the odd byte.
  EXPECT_EQ(ReadBytes(gra + ".bak"), original);
  EXPECT_NE(ReadBytes(gra), original);

  // The decoys still hold their four bytes, and no .bak was made for them: no command fell back on
  // the replaced name.
  EXPECT_EQ(ReadBytes(dir.File("x?.gra")), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(ReadBytes(dir.File("x?_01.bmp")), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(testing::FileExists(dir.File("x?.gra.bak")));
  ::unsetenv("LC_ALL");
}

TEST(VaskNames, APathTheFileSystemCannotUseIsRefusedAsAName) {
  TempDir dir;
  // The link names itself, so following it never reaches a file and the system gives up with an
  // error of its own kind, different from a missing file.
  ASSERT_EQ(::symlink("loop.gra", dir.File("loop.gra").c_str()), 0);
  const std::string tooLong = dir.File(std::string(300, 'n') + ".gra");  // one name past the file system's 255
  for (const std::string& path : {dir.File("loop.gra"), tooLong}) {
    for (const std::string command : {"info ", "render ", "export ", "import "}) {
      // p.bmp is never created. The message must still be about the container, so its path has to
      // be refused before the picture is looked at.
      const std::string extra = command == "import " ? " --frame 1 " + Quote(dir.File("p.bmp")) : "";
      const auto r = testing::RunVaskIn(dir.path(), command + Quote(path) + extra);
      EXPECT_EQ(r.code, 1) << command << path;
      EXPECT_EQ(r.err, "vask: " + path +
                           ": this path cannot be used: it is too long for the file system or loops "
                           "through links\n")
          << command;
    }
  }
}

// ---------------------------------------------------------------------------
// Export stays inside its folder

TEST(VaskExportFolder, ANameThatLeavesTheFolderIsAUsageError) {
  TempDir dir;
  WriteBytes(dir.File("g.gra"), MakeSprContainer(2, 1, {{{0, 0, {1, 2}}}}));
  // The patterns cover a step upwards, an absolute path, a subfolder, a bare "..", a ".." in the
  // middle and a slash at the end. Even "sub/", which would stay inside, is refused.
  for (const char* name : {"../x_{frame}", "/tmp/x_{frame}", "sub/x_{frame}", "..", "a/../b", "{name}/"}) {
    const auto r = testing::RunVaskIn(
        dir.path(), "export " + Quote(dir.File("g.gra")) + " -o " + Quote(dir.File("out")) + " --name " + Quote(name));
    // 2 marks wrong usage, in contrast to the 1 the other tests expect when a file cannot be read
    // or written.
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_NE(r.err.find("no '/' and no '..'"), std::string::npos) << name << r.err;
  }
  // Not even the folder "out" exists, so the name is refused before anything is created.
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{".vask-stderr", "g.gra"}));
}

TEST(VaskExportFolder, ALinkInTheFolderIsReplacedAndItsTargetLeftAlone) {
  TempDir dir;
  WriteBytes(dir.File("g.gra"), MakeSprContainer(2, 1, {{{0, 0, {1, 2}}}, {{0, 0, {3, 4}}}}));
  const Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
  WriteBytes(dir.File("secret"), secret);
  ASSERT_EQ(::mkdir(dir.File("out").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir.File("secret").c_str(), dir.File("out/g_01.bmp").c_str()), 0);
  // A link without a target: from inside "out" it points to "nowhere" one level up. Writing
  // through it would create that file, which is checked below.
  ASSERT_EQ(::symlink("../nowhere", dir.File("out/g_02.bmp").c_str()), 0);
  const auto r = testing::RunVaskIn(dir.path(), "export " + Quote(dir.File("g.gra")) + " -o " + Quote(dir.File("out")));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir.File("secret")), secret);
  for (const char* name : {"out/g_01.bmp", "out/g_02.bmp"}) {
    // A link that was kept would show up as a link here, since ModeOf does not follow it. Both
    // names must now be regular files with a whole picture.
    EXPECT_TRUE(S_ISREG(ModeOf(dir.File(name)))) << name;
    EXPECT_EQ(ReadBytes(dir.File(name)).size(), 54u + 8u) << name;
  }
  EXPECT_FALSE(testing::FileExists(dir.File("nowhere")));

  // The name the user gives is still followed: render -o through a link
  // writes the file it names.
  ASSERT_EQ(::symlink(dir.File("secret").c_str(), dir.File("mine.bmp").c_str()), 0);
  ASSERT_EQ(
      testing::RunVaskIn(dir.path(), "render " + Quote(dir.File("g.gra")) + " -o " + Quote(dir.File("mine.bmp"))).code,
      0);
  EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("mine.bmp"))));
  // The six bytes written at the start have become a 62-byte picture, while the link itself is
  // still a link.
  EXPECT_EQ(ReadBytes(dir.File("secret")).size(), 54u + 8u);
}

// ---------------------------------------------------------------------------
// Long paths

TEST(VaskLongPaths, TheDefaultNameLandsBesideTheContainer) {
  TempDir dir;
  std::string deep = dir.path();
  // mkdir makes one level at a time, so the path grows by 61 characters per round. From a folder
  // path of 20 characters, seven rounds give 447, and the container's name adds another 45.
  while (deep.size() < 400) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  const std::string gra = deep + "/" + std::string(40, 'n') + ".gra";
  WriteBytes(gra, MakeSprContainer(2, 1, {{{0, 0, {1, 2}}}, {{0, 0, {3, 4}}}}));
  const auto r = testing::RunVaskIn(dir.path(), "render " + Quote(gra) + " --frame 2");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string want = deep + "/" + std::string(40, 'n') + "_02.bmp";
  EXPECT_EQ(r.out, want + "\n");
  EXPECT_EQ(ReadBytes(want).size(), 54u + 8u);
  EXPECT_EQ(Entries(deep).size(), 2u);
  // The parent may hold nothing but the next folder down. A path cut short on the way could end up
  // as a file there.
  EXPECT_EQ(Entries(std::filesystem::path(deep).parent_path().string()).size(), 1u) << "written into a parent folder";
}

// ---------------------------------------------------------------------------
// An output that is the input

TEST(VaskSameFile, AnOutputThatIsTheInputIsRefused) {
  TempDir dir;
  const std::string gra = dir.File("g.gra");
  const Bytes original = MakeSprContainer(2, 1, {{{0, 0, {1, 2}}}});
  WriteBytes(gra, original);
  WriteBytes(dir.File("p.bmp"), MakeBmp24(2, 1, {0xFFFFFF, 0x000000}));
  const Bytes picture = ReadBytes(dir.File("p.bmp"));
  // The hard link is a second name for the same file, with no link to see in its path. Only
  // comparing the files themselves can find it, not comparing names or resolving links.
  ASSERT_EQ(::link(gra.c_str(), dir.File("hard.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("g.gra", dir.File("soft.gra").c_str()), 0);
  const std::string g = Quote(gra), p = Quote(dir.File("p.bmp"));
  // output is the path the message must name: the one the user's arguments lead to, even where it
  // is only another name for the container. In the export case it comes from the folder, the name
  // "hard" and the added .bmp.
  const struct {
    std::string args;
    std::string output;
  } cases[] = {
      {"render " + g + " -o " + g, gra},
      {"render " + g + " -o " + Quote(dir.File("hard.bmp")), dir.File("hard.bmp")},
      {"render " + g + " -o " + Quote(dir.File("soft.gra")), dir.File("soft.gra")},
      {"export " + g + " --kind gra --name hard -o " + Quote(dir.path()), dir.File("hard.bmp")},
      {"import " + g + " --frame 1 " + p + " -o " + g, gra},
      {"import " + g + " --frame 1 " + p + " -o " + Quote(dir.File("soft.gra")), dir.File("soft.gra")},
      {"import " + g + " --frame 1 " + p + " -o " + p, dir.File("p.bmp")},
  };
  for (const auto& c : cases) {
    const auto r = testing::RunVaskIn(dir.path(), c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_NE(r.err.find(c.output + ": it is the input "), std::string::npos) << c.args << "\n" << r.err;
    // Both inputs are read again after every case, since an import has two of them: the last case
    // names the picture as its output.
    EXPECT_EQ(ReadBytes(gra), original) << c.args;
    EXPECT_EQ(ReadBytes(dir.File("p.bmp")), picture) << c.args;
  }
  // The listing is as it was set up, apart from .vask-stderr, so a refused run leaves neither a
  // .bak nor a temporary.
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{".vask-stderr", "g.gra", "hard.bmp", "p.bmp", "soft.gra"}));
}

// ---------------------------------------------------------------------------
// The flush before the rename, seen from outside

TEST(VaskFlush, TheTemporaryIsFlushedBeforeItsRenameAndTheFolderAfterIt) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TwoFrames t;
  const std::string log = t.dir.File("trace");
  // The leak checker of a sanitizer build cannot run under ptrace.
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 strace -f -y -o " + Quote(log) +
                          " -e trace=fsync,fdatasync,rename,renameat,renameat2 " + Quote(VASK_BIN) + " import " +
                          Quote(t.gra) + " --frame 1 " + Quote(t.dir.File("one.bmp")) + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  // strace may be installed and still not be allowed to trace, as in some containers. A missing or
  // empty log is taken as that and skips the test; the exit code is checked only afterwards.
  if (!std::filesystem::exists(log) || ReadBytes(log).empty())
    GTEST_SKIP() << "strace cannot trace here (status " << status << ")";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(log);
  std::string line;
  std::vector<std::string> temps;  // temporaries flushed so far, in order
  std::string unsynced;            // the folder of the last rename, until it is flushed
  int renames = 0;
  // Cuts the temporary's bare name out of a trace line, from the last slash before it to the end
  // of ".tmp". From rename("/d/.vask-1.tmp", "/d/g.gra") it would take ".vask-1.tmp", so flush and
  // rename lines can be matched.
  auto nameAt = [&](std::size_t tmp) {
    const auto start = line.rfind('/', tmp) + 1;
    const auto end = line.find(".tmp", tmp) + 4;
    return line.substr(start, end - start);
  };
  while (std::getline(in, line)) {
    const auto tmp = line.find(".vask-");
    // The -y option makes strace print the path behind each descriptor, and so a flush line
    // contains the temporary's name. Only fsync counts: a line with fdatasync( does not contain
    // this text.
    if (line.find("fsync(") != std::string::npos && tmp != std::string::npos) temps.push_back(nameAt(tmp));
    // The folder must be followed directly by ">)", so flushing a file inside it does not count as
    // flushing the folder. The call must also have returned 0.
    if (!unsynced.empty() && line.find("fsync(") != std::string::npos &&
        line.find("<" + unsynced + ">)") != std::string::npos && line.find(" = 0") != std::string::npos)
      unsynced.clear();
    // The bare word matches rename, renameat and renameat2 alike. Failed calls are left out, as
    // they change no name and need no flush.
    if (line.find("rename") != std::string::npos && tmp != std::string::npos &&
        line.find(" = 0") != std::string::npos) {
      // Checked at every rename, so one flush at the very end cannot stand in for the one that
      // each rename needs.
      EXPECT_EQ(unsynced, "") << "the folder was not flushed after the rename before this one:\n" << line;
      ++renames;
      const std::string renamed = nameAt(tmp);
      EXPECT_NE(std::find(temps.begin(), temps.end(), renamed), temps.end())
          << renamed << " was renamed before it was flushed:\n"
          << line;
      // The new name is the last quoted path; its folder must be flushed next.
      const auto close = line.rfind('"');
      // For a line ending in "/d/g.gra") = 0 the two quotes enclose /d/g.gra, and cutting at the
      // last slash leaves /d as the folder still to be flushed.
      const auto open = line.rfind('"', close - 1);
      const std::string target = line.substr(open + 1, close - open - 1);
      unsynced = target.substr(0, target.rfind('/'));
    }
  }
  // The count also guards the loop above: with no rename line recognised, none of its checks would
  // have run.
  EXPECT_EQ(renames, 2) << "the .bak and the container";
  EXPECT_EQ(unsynced, "") << "the folder was not flushed after the last rename";
}

}  // namespace
}  // namespace vask
