// Saving as a user meets its failures, each checked on the real file
// afterwards: a program killed with SIGKILL in the middle of a container
// save or a BMP export, a real full disk and a read-only file system (a
// small tmpfs in a private mount namespace), a folder that vanished while
// its container was shown, and a container that another running program
// holds. The command-line tool is driven as a separate process for the
// same faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/export.h"
#include "core/open.h"
#include "editor/open.h"
#include "viewer/open.h"
#include "editor/replace.h"
#include "platform/files.h"
#include "platform/files_testing.h"
#include "platform/textconv.h"
#include "tests/support/cut_off.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using testing::Frame;

const tchar* const kReadOnlyText =
    TX("ファイルに書き込めませんでした。\n「読み取り専用」属性がついていないか確認してください。");
const tchar* const kDiskFullText = TX("ディスクの空き容量が足りません。");
const tchar* const kGeneralText = TX("何らかの原因により、ファイルに書き込めませんでした。");

// A gra container whose frame covers `rows` rows of an 800 × 600 canvas.
Bytes BigContainer(int rows) {
  Frame f;
  for (int y = 0; y < rows; ++y) {
    testing::Run r;
    r.y = static_cast<std::uint16_t>(y);
    for (int x = 0; x < 800; ++x) r.pixels.push_back(static_cast<std::uint16_t>(x * 81 + y));
    f.push_back(r);
  }
  return testing::MakeSprContainer(800, 600, {f});
}

Bytes SmallContainer(std::uint16_t colour) { return testing::MakeSprContainer(4, 3, {{{1, 1, {colour, colour}}}}); }

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

struct Viewer {
  ViewerState s;
  ScriptedUi ui;
  explicit Viewer(const std::string& container) {
    s.Create();
    LoadViewerContainer(s, ui, T(container).c_str(), SpriteKind::gra);
  }
  void F1(const tstring& target) {
    ui.QueueFile(target);
    SaveCanvasAsBmp(s, ui, kMainWindow);
  }
};

struct Editor {
  EditorState s;
  ScriptedUi ui;
  explicit Editor(const std::string& container) {
    s.Create();
    LoadEditorContainer(s, ui, T(container).c_str(), SpriteKind::gra);
  }
  void Save(const tstring& target) {
    ui.QueueFile(target);
    SaveContainer(s, ui);
  }
};

// What a box shows, for a report from a child process.
std::string Utf8(const tstring& text) { return ToUtf8Lossy(text); }

std::string CheckOneBox(const ScriptedUi& ui, const tchar* text) {
  if (ui.boxes.size() != 1) return "expected one box, got " + std::to_string(ui.boxes.size());
  const auto& box = ui.boxes.back();
  if (box.text != text) return "box text: " + Utf8(box.text);
  if (box.caption != tstring(TX("ファイル書き込みエラー"))) return "box caption: " + Utf8(box.caption);
  if (box.flags != kMbIconWarning) return "box icon: " + std::to_string(box.flags);
  return "";
}

// Runs `body` in a forked child and hands back its report: empty for
// success, "SKIP: why" when the machine cannot run it, else a failure.
struct ChildReport {
  bool skipped = false;
  std::string failure;
};

ChildReport InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string report = body();
    if (!report.empty() && ::write(fds[1], report.data(), report.size()) < 0) ::_exit(2);
    ::_exit(report.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (report.rfind("SKIP: ", 0) == 0) return {true, report.substr(6)};
  if (report.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) return {false, "child ended abnormally"};
  return {false, report};
}

// The vask program as a separate process: exit code and what it printed.
struct ProcessResult {
  int code = -1;
  std::string err;
};

std::string VaskPath() { return std::string(VASK_BINARY_DIR) + "/tools/vask/vask"; }

ProcessResult RunVask(const std::vector<std::string>& args) {
  int errPipe[2];
  if (::pipe(errPipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(errPipe[1], 2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(errPipe[0]);
    std::vector<std::string> all{VaskPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(errPipe[1]);
  ProcessResult r;
  char buf[512];
  ssize_t n;
  while ((n = ::read(errPipe[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The command line is one program; its process tests run in the UTF-16 suite.
bool CanRunVask(std::string& why) {
  if (kCodePageBuild) {
    why = "the vask process is checked in the UTF-16 suite";
    return false;
  }
  if (::access(VaskPath().c_str(), X_OK) != 0) {
    why = "vask is not built at " + VaskPath();
    return false;
  }
  return true;
}

// What vask says of a write it could not make: its own line with the
// cause, then the programs' text for the error.
std::string VaskWriteFailure(const std::string& path, const std::string& cause, const tchar* text) {
  return "vask: " + path + ": cannot be written: " + cause + "\n" + Utf8(text) + "\n";
}

// ---------------------------------------------------------------------------
// Killed in the middle of writing

// Starts `save` in a child whose writer stops inside its first write, kills
// the child there with SIGKILL and reports whether it got that far.
bool KilledInsideWrite(const std::function<void()>& save) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    SetFileFaultHookForTesting([&](const char* step, const std::string&) {
      if (std::strcmp(step, "write") == 0) {
        const char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(4);
        for (;;) ::pause();
      }
      return FileError::none;
    });
    save();
    ::_exit(3);  // the save ended without writing
  }
  ::close(ready[1]);
  char c = 0;
  const bool reached = ::read(ready[0], &c, 1) == 1;
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  return reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(KilledWhileSaving, TheOldFileIsWholeAndOpensAgain) {
  TempDir dir;
  WriteBytes(dir.File("shown.gra"), BigContainer(200));
  const Bytes oldContainer = SmallContainer(0x1234);
  const Bytes oldBmp = {'B', 'M', 'o', 'l', 'd'};
  struct Case {
    const char* name;
    std::string target;
    Bytes old;
    std::function<void(const std::string&)> save;
  };
  const Case cases[] = {
      {"container save", dir.File("old.gra"), oldContainer,
       [&](const std::string& target) {
         Editor e(dir.File("shown.gra"));
         ASSERT_TRUE(e.s.file.Loaded());
         e.Save(T(target));
       }},
      {"viewer BMP export", dir.File("old.bmp"), oldBmp,
       [&](const std::string& target) {
         Viewer v(dir.File("shown.gra"));
         ASSERT_TRUE(v.s.file.Loaded());
         v.F1(T(target));
       }},
      {"editor BMP export", dir.File("old2.bmp"), oldBmp,
       [&](const std::string& target) {
         Editor e(dir.File("shown.gra"));
         ASSERT_TRUE(e.s.file.Loaded());
         e.ui.QueueFile(T(target));
         SaveCanvasAsBmp(e.s, e.ui, kMainWindow);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(c.target, c.old);
    const auto before = Entries(dir.path());
    ASSERT_TRUE(KilledInsideWrite([&] { c.save(c.target); })) << "the save never reached its write";
    EXPECT_EQ(ReadBytes(c.target), c.old);
    // At most a stray temporary file beside it, hidden and named after it.
    auto after = Entries(dir.path());
    for (const std::string& name : before) after.erase(name);
    ASSERT_LE(after.size(), 1u);
    for (const std::string& stray : after) {
      const std::string stem = std::filesystem::path(c.target).filename().string();
      EXPECT_TRUE(stray.size() > 4 && stray[0] == '.' && stray.compare(1, 3, stem, 0, 3) == 0) << stray;
      std::filesystem::remove(dir.File(stray));
    }
  }
  // The killed program's lock died with it: the old container opens, and a
  // save over it goes through.
  Viewer v(dir.File("old.gra"));
  ASSERT_TRUE(v.s.file.Loaded());
  EXPECT_TRUE(v.ui.boxes.empty());
  EXPECT_EQ(v.s.file.width, 4);
  Editor e(dir.File("shown.gra"));
  ASSERT_TRUE(e.s.file.Loaded());
  e.Save(T(dir.File("old.gra")));
  EXPECT_TRUE(e.ui.boxes.empty());
  EXPECT_EQ(ReadBytes(dir.File("old.gra")), ReadBytes(dir.File("shown.gra")));
}

TEST(KilledWhileSavingInPlace, TheNextOpenPutsTheOldFileBackAndSaysSoInABox) {
  TempDir dir;
  const testing::JournalHome journals;
  const std::string target = dir.File("old.gra");
  const Bytes old = SmallContainer(0x1234);
  for (const bool viewer : {true, false}) {
    SCOPED_TRACE(viewer ? "Vaskview" : "Vaskmend");
    WriteBytes(target, old);
    // A save in place (the folder took no new file) killed half-way.
    ASSERT_TRUE(testing::CutOffWriteInPlace(target, BigContainer(200), "write", 2, SIGKILL));
    ASSERT_NE(ReadBytes(target), old);
    ScriptedUi ui;
    const RollbackBoxes boxes(ui, kMainWindow);
    int width = 0;
    if (viewer) {
      ViewerState s;
      s.Create();
      LoadViewerContainer(s, ui, T(target).c_str(), SpriteKind::gra);
      width = s.file.Loaded() ? s.file.width : -1;
    } else {
      EditorState s;
      s.Create();
      LoadEditorContainer(s, ui, T(target).c_str(), SpriteKind::gra);
      width = s.file.Loaded() ? s.file.width : -1;
    }
    EXPECT_EQ(width, 4) << "the old container is what opened";
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_EQ(
        CheckOneBox(ui, T(target + ": an earlier write of this file did not finish; its old bytes are back").c_str()),
        "");
    EXPECT_EQ(Entries(journals.Journals()), std::set<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// A real full disk and a read-only file system

// In a child: a private mount namespace with a 256 KiB tmpfs at `mnt`.
std::string MountSmallTmpfs(const std::string& mnt) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("SKIP: no mount namespace here: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("SKIP: cannot make mounts private: ") + std::strerror(errno);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
    return std::string("SKIP: cannot mount a tmpfs: ") + std::strerror(errno);
  return "";
}

std::string CheckUnchanged(const std::string& path, const Bytes& old, const std::string& mnt) {
  if (ReadBytes(path) != old) return path + " changed";
  if (Entries(mnt).size() != 2) return "something was left beside the old files";
  return "";
}

TEST(SavingOnAFullOrReadOnlyDisk, ShowsTheExactTextAndKeepsTheOldFile) {
  TempDir dir;
  WriteBytes(dir.File("big.gra"), BigContainer(200));  // about 320 KB, more than the disk holds
  const std::string mnt = dir.File("disk");
  ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
  std::string why;
  const bool vask = CanRunVask(why);
  const ChildReport report = InChild([&]() -> std::string {
    if (std::string r = MountSmallTmpfs(mnt); !r.empty()) return r;
    const Bytes oldBmp(4000, 0x42), oldGra = SmallContainer(0x4321);
    WriteBytes(mnt + "/old.bmp", oldBmp);
    WriteBytes(mnt + "/old.gra", oldGra);
    for (const bool readOnly : {false, true}) {
      const std::string label = readOnly ? "read-only disk: " : "full disk: ";
      const tchar* text = readOnly ? kReadOnlyText : kDiskFullText;
      if (readOnly && ::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return std::string("cannot remount read-only: ") + std::strerror(errno);
      {
        Viewer v(dir.File("big.gra"));  // a 1,440,054-byte BMP
        if (!v.s.file.Loaded()) return "cannot load big.gra";
        v.F1(T(mnt + "/old.bmp"));
        if (std::string r = CheckOneBox(v.ui, text); !r.empty()) return label + "viewer export: " + r;
      }
      {
        Editor e(dir.File("big.gra"));
        if (!e.s.file.Loaded()) return "cannot load big.gra";
        e.Save(T(mnt + "/old.gra"));
        if (std::string r = CheckOneBox(e.ui, text); !r.empty()) return label + "container save: " + r;
      }
      if (vask) {
        // vask names the file and the cause in its own words.
        const std::string cause = readOnly ? "the file system is read-only" : "the disk is full";
        const ProcessResult r = RunVask({"render", dir.File("big.gra"), "-o", mnt + "/old.bmp"});
        if (r.code != 1 || r.err != VaskWriteFailure(mnt + "/old.bmp", cause, text))
          return label + "vask render: " + std::to_string(r.code) + " " + r.err;
      }
      if (std::string r = CheckUnchanged(mnt + "/old.bmp", oldBmp, mnt); !r.empty()) return label + r;
      if (std::string r = CheckUnchanged(mnt + "/old.gra", oldGra, mnt); !r.empty()) return label + r;
    }
    return "";
  });
  if (report.skipped) GTEST_SKIP() << report.failure;
  EXPECT_EQ(report.failure, "");
}

// ---------------------------------------------------------------------------
// A folder that vanished while its container was shown

TEST(SavingIntoAVanishedFolder, ShowsTheGeneralTextAndCreatesNothing) {
  TempDir dir;
  const std::string gone = dir.File("gone");
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  WriteBytes(gone + "/x.gra", SmallContainer(0x0F0F));
  Viewer v(gone + "/x.gra");
  ASSERT_TRUE(v.s.file.Loaded());
  Editor e(gone + "/x.gra");
  ASSERT_TRUE(e.s.file.Loaded());
  std::filesystem::remove_all(gone);

  // F1 takes the default name beside the container; the editor saves where it came from.
  const tstring defaultName(v.s.defaultBmpName);
  EXPECT_EQ(defaultName, T(gone + "/x_01.bmp"));
  v.F1(defaultName);
  EXPECT_EQ(CheckOneBox(v.ui, kGeneralText), "");
  e.Save(T(gone + "/x.gra"));
  EXPECT_EQ(CheckOneBox(e.ui, kGeneralText), "");
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_EQ(tstring(e.s.file.containerPath), T(gone + "/x.gra")) << "a failed save keeps the container's name";

  std::string why;
  if (!CanRunVask(why)) return;
  WriteBytes(dir.File("y.gra"), SmallContainer(0x0F0F));
  const ProcessResult r = RunVask({"render", dir.File("y.gra"), "-o", gone + "/y.bmp"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, VaskWriteFailure(gone + "/y.bmp", "the folder " + gone + " does not exist", kGeneralText));
  EXPECT_FALSE(std::filesystem::exists(gone));
}

// ---------------------------------------------------------------------------
// A container another running program holds

// Another process holds `path` open without sharing, as a running program does.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(quit_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      FileError error = FileError::none;
      InputFile held = InputFile::Open(T(path).c_str(), &error);
      const char c = held.IsOpen() ? 1 : 0;
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      char q;
      if (::read(quit_[0], &q, 1) < 0) ::_exit(1);
      ::_exit(0);
    }
    char c = 0;
    holding_ = ::read(ready[0], &c, 1) == 1 && c == 1;
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~OtherProgram() {
    if (pid_ > 0) {
      const char c = 0;
      if (::write(quit_[1], &c, 1) != 1) ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(quit_[0]);
    ::close(quit_[1]);
  }
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  int quit_[2] = {-1, -1};
  bool holding_ = false;
};

TEST(AContainerAnotherProgramHolds, IsNeitherReplacedNorOpenedUntilItLetsGo) {
  TempDir dir;
  const Bytes held = SmallContainer(0x7777);
  WriteBytes(dir.File("held.gra"), held);
  WriteBytes(dir.File("mine.gra"), BigContainer(3));
  WriteBytes(dir.File("held.bmp"), {'B', 'M', 'x'});
  {
    OtherProgram other(dir.File("held.gra"));
    ASSERT_TRUE(other.holding());
    OtherProgram otherBmp(dir.File("held.bmp"));
    ASSERT_TRUE(otherBmp.holding());

    Editor e(dir.File("mine.gra"));
    ASSERT_TRUE(e.s.file.Loaded());
    e.Save(T(dir.File("held.gra")));
    EXPECT_EQ(CheckOneBox(e.ui, kGeneralText), "");
    EXPECT_EQ(ReadBytes(dir.File("held.gra")), held);
    EXPECT_EQ(tstring(e.s.file.containerPath), T(dir.File("mine.gra")));

    Viewer v(dir.File("mine.gra"));
    ASSERT_TRUE(v.s.file.Loaded());
    v.F1(T(dir.File("held.bmp")));
    EXPECT_EQ(CheckOneBox(v.ui, kGeneralText), "");
    EXPECT_EQ(ReadBytes(dir.File("held.bmp")), (Bytes{'B', 'M', 'x'}));
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"held.bmp", "held.gra", "mine.gra"}));

    std::string why;
    if (CanRunVask(why)) {
      const ProcessResult r = RunVask({"render", dir.File("held.gra"), "-o", dir.File("out.bmp")});
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, "vask: " + dir.File("held.gra") + ": another program has the file open\n" +
                           Utf8(ViewerRefusalText(OpenFailure::cannotOpen, T(dir.File("held.gra")).c_str())) + "\n");
      EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
    }
  }
  // Once the other program has let go, both go through.
  Editor e(dir.File("mine.gra"));
  ASSERT_TRUE(e.s.file.Loaded());
  e.Save(T(dir.File("held.gra")));
  EXPECT_TRUE(e.ui.boxes.empty());
  EXPECT_EQ(ReadBytes(dir.File("held.gra")), ReadBytes(dir.File("mine.gra")));
  std::string why;
  if (CanRunVask(why)) {
    EXPECT_EQ(RunVask({"render", dir.File("held.gra"), "-o", dir.File("out.bmp")}).code, 0);
  }
}

// ---------------------------------------------------------------------------
// Names that are no regular file

mode_t ModeOfEntry(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(SpecialFiles, AreRefusedAsNotARegularFileWhenOpenedOrChosenAsTarget) {
  TempDir dir;
  WriteBytes(dir.File("shown.gra"), SmallContainer(0x1234));
  ASSERT_EQ(::mkfifo(dir.File("pipe.gra").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir.File("pipe.bmp").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.File("folder.gra").c_str(), 0755), 0);
  const tchar* const writeText = WriteErrorText(FileError::notRegularFile);
  EXPECT_NE(tstring(writeText), tstring(kReadOnlyText));
  EXPECT_NE(tstring(writeText), tstring(kGeneralText));

  for (const char* name : {"pipe.gra", "folder.gra"}) {
    SCOPED_TRACE(name);
    const tstring path = T(dir.File(name));
    const tstring refusal = NotRegularFileText(path.c_str());
    {
      ViewerState s;
      s.Create();
      ScriptedUi ui;
      ui.QueueFile(path);
      OpenContainer(s, ui, SpriteKind::gra, nullptr);
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, refusal);
      EXPECT_EQ(ui.boxes[0].caption, tstring(TX("ｺﾞﾙｧ")));
      EXPECT_EQ(ViewerRefusalText(OpenFailure::notRegularFile, path.c_str()), refusal);
    }
    {
      EditorState s;
      s.Create();
      ScriptedUi ui;
      ui.QueueFile(path);
      OpenContainer(s, ui, SpriteKind::gra);
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, refusal);
    }
    Editor e(dir.File("shown.gra"));
    e.Save(path);
    EXPECT_EQ(CheckOneBox(e.ui, writeText), "");
  }
  // A fifo and a device (through a link) as the target of F1: named, never
  // opened or written.
  ASSERT_EQ(::symlink("/dev/null", dir.File("null.bmp").c_str()), 0);
  for (const std::string& target : {dir.File("pipe.bmp"), dir.File("null.bmp")}) {
    SCOPED_TRACE(target);
    Viewer v(dir.File("shown.gra"));
    v.F1(T(target));
    EXPECT_EQ(CheckOneBox(v.ui, writeText), "");
  }
  std::string why;
  if (CanRunVask(why)) {
    const ProcessResult in = RunVask({"render", dir.File("pipe.gra"), "-o", dir.File("out.bmp")});
    EXPECT_EQ(in.code, 1);
    EXPECT_EQ(in.err, "vask: " + dir.File("pipe.gra") + ": it is not a regular file (a folder, a device...)\n" +
                          Utf8(NotRegularFileText(T(dir.File("pipe.gra")).c_str())) + "\n");
    const ProcessResult out = RunVask({"render", dir.File("shown.gra"), "-o", dir.File("pipe.bmp")});
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(out.err, VaskWriteFailure(dir.File("pipe.bmp"), "it is not a regular file", writeText));
  }
  EXPECT_EQ(Entries(dir.path()),
            (std::set<std::string>{"folder.gra", "null.bmp", "pipe.bmp", "pipe.gra", "shown.gra"}));
  EXPECT_TRUE(S_ISCHR(ModeOfEntry("/dev/null")));
}

// ---------------------------------------------------------------------------
// A writable file in a folder that takes no new file

TEST(SavingIntoAClosedFolder, WritesAWritableFileInPlaceAndOtherwiseNamesTheFolder) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  WriteBytes(dir.File("shown.gra"), SmallContainer(0x1234));
  ::chmod(dir.File("shown.gra").c_str(), 0644);
  const std::string closed = dir.File("closed");
  ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
  const Bytes oldBmp = {'B', 'M', 'o', 'l', 'd'};
  WriteBytes(closed + "/old.gra", SmallContainer(0x4321));
  WriteBytes(closed + "/old.bmp", oldBmp);
  ::chmod((closed + "/old.gra").c_str(), 0666);
  ::chmod((closed + "/old.bmp").c_str(), 0666);
  // The journals of the writes in place go to a cache folder of the user's own.
  const testing::JournalHome journals;
  const std::string cache = journals.HomeFor(::geteuid() == 0 ? 65534 : ::geteuid());
  const ChildReport report = InChild([&]() -> std::string {
    // Root passes any folder's bits: act as nobody to meet them.
    if (::geteuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("SKIP: setuid: ") + std::strerror(errno);
    } else if (::chmod(closed.c_str(), 0555) != 0) {
      return "cannot close the folder";
    }
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    {
      Editor e(dir.File("shown.gra"));
      e.Save(T(closed + "/old.gra"));
      if (!e.ui.boxes.empty()) return "container save in place showed " + Utf8(e.ui.boxes[0].text);
      Viewer v(dir.File("shown.gra"));
      v.F1(T(closed + "/old.bmp"));
      if (!v.ui.boxes.empty()) return "F1 in place showed " + Utf8(v.ui.boxes[0].text);
      v.ui.boxes.clear();
      v.F1(T(closed + "/new.bmp"));
      if (std::string r = CheckOneBox(v.ui, WriteErrorText(FileError::cannotMake)); !r.empty()) return "new file: " + r;
    }
    return "";
  });
  ::chmod(closed.c_str(), 0755);
  if (report.skipped) GTEST_SKIP() << report.failure;
  EXPECT_EQ(report.failure, "");
  EXPECT_EQ(ReadBytes(closed + "/old.gra"), ReadBytes(dir.File("shown.gra")));
  const Bytes bmp = ReadBytes(closed + "/old.bmp");
  EXPECT_EQ(bmp.size(), 54u + 4 * 3 * 3);  // the whole canvas, nothing of the old bytes behind it
  EXPECT_EQ(Entries(closed), (std::set<std::string>{"old.bmp", "old.gra"}));
  EXPECT_NE(tstring(WriteErrorText(FileError::cannotMake)), tstring(kReadOnlyText));
}

}  // namespace
}  // namespace vask
