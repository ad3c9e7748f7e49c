/*
 * Exercises the POSIX side of the file layer on real files: locked reading, replacing through a
 * temporary file, writing in place under a rollback journal, deleting, and path names. The tests
 * on FilesTest work in a fresh folder with a journal home of their own, and check results with
 * plain streams and system calls instead of the layer itself. SetFileFaultHookForTesting is the
 * main lever: the layer calls the hook at named steps with the target's path, and the hook can
 * return an error, block the writer or look at the disk in mid-write. The hook is state shared by
 * the whole process, so it has to be cleared or replaced before the locals it captures go away.
 * Tests that need another process, user, namespace or a sudden death fork a child and learn the
 * outcome through a pipe or its exit status.
 */
#include "platform/files.h"
#include "platform/files_testing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/files_fixture.h"
#include "tests/support/cut_off.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using vask::testing::Bytes;
using vask::testing::kJapaneseName;
using vask::testing::Pattern;
using vask::testing::T;

// Makes a file without the layer under test. An existing file is truncated and refilled, so its
// inode and hard links stay. The mode is set by chmod and therefore comes out exactly as given,
// whatever the umask is.
void WritePlain(const std::string& path, const Bytes& bytes, mode_t mode = 0644) {
  {
    // The inner block closes the stream, and so flushes it, before the mode is changed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ::chmod(path.c_str(), mode);
}

// Reads without taking a lock, so it also works on a file that the layer holds. A file that cannot
// be opened gives the same empty result as an empty one.
Bytes ReadPlain(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hidden names are included, which is how the tests notice temporaries, whose names start with a
// dot. A folder that cannot be opened looks the same as an empty one.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  ::closedir(d);
  return names;
}

// Gives the type bits and the permission bits together, so callers mask with 07777 or use the S_IS
// macros. It uses lstat, so a symbolic link is reported as a link; 0 means there is no such entry.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

// A link counts as existing even when it points nowhere, since lstat does not follow it.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Runs `body` in a forked child and hands back what it reports: an empty
// text for success, "SKIP: why" when the machine cannot run it, anything
// else is a failure. Keeps namespaces and user changes out of this process.
struct ChildOutcome {
  // When set, failure holds the reason for skipping, without its prefix, and is no failure.
  bool skipped = false;
  // Empty together with skipped unset is the one form of success.
  std::string failure;
};

// The child sends its report through the pipe and leaves by _exit, so neither the fixture's
// TearDown nor any static destructor runs twice and removes the folder under the parent. The
// parent collects the whole report before it waits; the other way round, a report larger than the
// pipe's buffer would block both sides.
ChildOutcome RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid < 0) return {false, "fork failed"};
  if (pid == 0) {
    ::close(fds[0]);
    const std::string report = body();
    std::size_t done = 0;
    while (done < report.size()) {
      // A write to a pipe may take fewer bytes than offered, so the loop goes on from where the
      // last one ended.
      const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(report.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  // The read loop ends when the last writing end is closed. That is why the parent has closed its
  // own copy already; with it open, the loop would wait forever after the child is gone.
  std::string report;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildOutcome out;
  // Searching backwards from position 0 can match at the very start only, so this is a prefix
  // test. The prefix is six characters long, which substr cuts off.
  if (report.rfind("SKIP: ", 0) == 0) {
    out.skipped = true;
    out.failure = report.substr(6);
  } else if (!report.empty()) {
    // A report comes before the exit status, because a reporting child exits with 1 anyway. The
    // status matters for a child that crashed or was killed before it could say a word.
    out.failure = report;
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    out.failure = "child ended abnormally";
  }
  return out;
}

// As the programs start: the default action for the signals the file layer
// cleans up after, whatever a shell or runner left. Set before any test
// writes, since the cleanup goes in at a process's first write and only
// over the default action.
[[maybe_unused]] const bool kProgramsSignals = [] {
  // This runs with the file's static initialisation, as the registration of its tests does, so no
  // test body comes before it.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
  return true;
}();

class FilesTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here ends the setup, and googletest then skips the test body, so no test
  // runs without its folder.
  void SetUp() override {
    std::setlocale(LC_ALL, "C.UTF-8");
    // The expected 0644 for new files depends on this mask: 0666 without the bits of 022. TearDown
    // puts the old mask back.
    oldUmask_ = ::umask(022);
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one; otherwise the folder would be made in the root
    // directory.
    std::string tmpl = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/vask-files-XXXXXX";
    // mkdtemp overwrites the six X characters in its argument, so it needs a writable buffer with
    // its own closing zero. The finished name is read back from that buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    ASSERT_NE(::mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
  }
  void TearDown() override {
    // Many hooks capture locals of the test body by reference. Dropping the hook here also covers
    // a test that left early through an ASSERT, so the next test's first file call does not reach
    // dead variables.
    SetFileFaultHookForTesting(nullptr);
    ::umask(oldUmask_);
    std::error_code ec;
    // With an error_code a failed removal does not throw.
    std::filesystem::remove_all(dir_, ec);
  }
  // At gives the native path for system calls and the plain helpers; TAt gives the same path in
  // the text type that the layer takes.
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  tstring TAt(const std::string& name) const { return T(At(name)); }

  std::string dir_;
  mode_t oldUmask_ = 022;
  testing::JournalHome journals_;  // no test writes into the user's own cache folder
};

// ---------------------------------------------------------------------------
// Error codes

TEST(ErrorFromErrno, MapsToTheCodesTheMessagesAreChosenBy) {
  // Several causes share one code on purpose of the mapping shown here: a read-only file system
  // and a folder both count as access denied, and a used-up quota counts as a full disk.
  const struct {
    int err;
    FileError code;
  } cases[] = {
      {EACCES, FileError::accessDenied}, {EPERM, FileError::accessDenied},   {EROFS, FileError::accessDenied},
      {EISDIR, FileError::accessDenied}, {ENOSPC, FileError::diskFull},      {EDQUOT, FileError::diskFull},
      {ENOENT, FileError::fileNotFound}, {ENOTDIR, FileError::pathNotFound}, {EWOULDBLOCK, FileError::sharingViolation},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorFromErrno(c.err), c.code) << std::strerror(c.err);

  // Everything else must land on the general text: neither 5 nor 112, and
  // never 0, which would read as success. In words it is the system's own
  // cause ("Too many open files"), never a bare number.
  for (int err : {0, EIO, EINVAL, EMFILE, ENFILE, EFBIG, EBADF, ENXIO, EXDEV, ENOLCK}) {
    // Zero is in the list as well: a caller that reports a failure while errno is 0 must still get
    // an error code.
    const FileError code = ErrorFromErrno(err);
    EXPECT_NE(code, FileError::none) << err;
    EXPECT_NE(code, FileError::accessDenied) << err;
    EXPECT_NE(code, FileError::diskFull) << err;
    if (err != 0) {
      EXPECT_EQ(FileErrorText(code), std::strerror(err)) << err;
    }
    EXPECT_EQ(FileErrorText(code).find("error "), std::string::npos) << err;
  }
  EXPECT_EQ(FileErrorText(FileError::notRegularFile), "it is not a regular file (a folder, a device...)");
  EXPECT_EQ(FileErrorText(FileError::fileNotFound), "no such file");
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(FilesTest, ReadAllReadsExactlyTheFileAndNeverPastTheBuffer) {
  // Bytes kept behind the part handed to the reader. Their fill value 0xCD must survive, so an
  // overrun shows without touching foreign memory.
  constexpr std::size_t kGuard = 16;
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{54}, std::size_t{200001}}) {
    SCOPED_TRACE(n);
    const Bytes content = Pattern(n, 3);
    WritePlain(At("a.gra"), content);
    struct stat before {};
    ::stat(At("a.gra").c_str(), &before);

    // Starts at a value that is not none, so the check below proves that a successful Open sets
    // it.
    FileError error{-1};
    InputFile f = InputFile::Open(TAt("a.gra").c_str(), &error);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(error, FileError::none);
    std::uint64_t size = 0;
    ASSERT_TRUE(f.Size(size, &error));
    EXPECT_EQ(size, n);

    // Exactly as large as the file, with guard bytes behind.
    Bytes buf(n + kGuard, 0xCD);
    // The span ends where the file ends, although the vector behind it is 16 bytes longer.
    ASSERT_TRUE(f.ReadAll(std::span(buf.data(), n), size, &error));
    EXPECT_TRUE(std::equal(content.begin(), content.end(), buf.begin()));
    EXPECT_EQ(Bytes(buf.begin() + static_cast<std::ptrdiff_t>(n), buf.end()), Bytes(kGuard, 0xCD));

    // The second read starts from the beginning again, as opening relies on.
    Bytes again(n + 1, 0);
    ASSERT_TRUE(f.ReadAll(again, size, &error));
    EXPECT_TRUE(std::equal(content.begin(), content.end(), again.begin()));

    // A size beyond the file fails.
    Bytes roomy(n + 8, 0);
    // There is room for the extra byte here, so the refusal comes from the file ending early and
    // not from the buffer.
    EXPECT_FALSE(f.ReadAll(roomy, size + 1, &error));
    EXPECT_NE(error, FileError::none);

    // A size beyond the buffer is refused before anything is written.
    if (n > 0) {
      // With an empty file n - 1 would wrap round to a huge length, hence the guard above. The
      // vector really has n + 16 bytes, so even a reader that ignored the span would stay inside
      // it and be noticed.
      Bytes small(n + kGuard, 0xCD);
      // Set back to none, or the error left by the previous failure would satisfy the check by
      // itself.
      error = FileError::none;
      EXPECT_FALSE(f.ReadAll(std::span(small.data(), n - 1), size, &error));
      EXPECT_NE(error, FileError::none);
      EXPECT_EQ(small, Bytes(n + kGuard, 0xCD));
    }
    f.Close();
    EXPECT_FALSE(f.IsOpen());

    // Reading changed nothing about the file.
    struct stat after {};
    ::stat(At("a.gra").c_str(), &after);
    EXPECT_EQ(ReadPlain(At("a.gra")), content);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }
}

TEST_F(FilesTest, OpenRefusesWhatIsNotAnOpenableFile) {
  ::mkdir(At("folder.gra").c_str(), 0755);
  ASSERT_EQ(::mkfifo(At("pipe.gra").c_str(), 0644), 0);
  WritePlain(At("plain"), Pattern(4, 0));
  const struct {
    const char* name;
    FileError code;
  } cases[] = {
      {"missing.gra", FileError::fileNotFound},
      {"nofolder/a.gra", FileError::pathNotFound},
      {"plain/a.gra", FileError::pathNotFound},  // a file where a folder should be
      {"folder.gra", FileError::notRegularFile},
      {"pipe.gra", FileError::notRegularFile},  // and without waiting for a writer
  };
  for (const auto& c : cases) {
    FileError error = FileError::none;
    InputFile f = InputFile::Open(TAt(c.name).c_str(), &error);
    EXPECT_FALSE(f.IsOpen()) << c.name;
    EXPECT_EQ(error, c.code) << c.name;
  }
  // A refused open neither creates the name it was asked for nor removes what stood in its way.
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"folder.gra", "pipe.gra", "plain"}));
  EXPECT_TRUE(S_ISFIFO(ModeOf(At("pipe.gra"))));
}

TEST_F(FilesTest, AFileHeldByAnotherProcessCannotBeOpenedUntilItLetsGo) {
  const Bytes content = Pattern(300, 9);
  WritePlain(At("held.eft"), content);
  // Two pipes keep the processes in step: ready carries the child's word that it holds the file,
  // release the parent's leave to let go. Each side closes the ends it does not use, so a side
  // that dies shows as end of file instead of a hang.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    FileError error = FileError::none;
    InputFile held = InputFile::Open(TAt("held.eft").c_str(), &error);
    const char state = held.IsOpen() ? 'y' : 'n';
    const bool told = ::write(ready[1], &state, 1) == 1;
    char go;
    // The child stays blocked here with the file open, which keeps the lock for as long as the
    // parent runs its checks.
    const bool released = ::read(release[0], &go, 1) == 1;
    ::_exit(told && released ? 0 : 2);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'y');

  FileError error = FileError::none;
  InputFile refused = InputFile::Open(TAt("held.eft").c_str(), &error);
  EXPECT_FALSE(refused.IsOpen());
  // A held file is reported as in use, not as access denied, and at once, since no waiting time
  // was given.
  EXPECT_EQ(error, FileError::sharingViolation);
  // Nor is it replaced while held.
  EXPECT_EQ(WriteFileAtomic(TAt("held.eft").c_str(), Pattern(10, 1)), FileError::sharingViolation);
  EXPECT_EQ(ReadPlain(At("held.eft")), content);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"held.eft"});

  EXPECT_EQ(::write(release[1], "g", 1), 1);
  ::close(release[1]);
  ::close(ready[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The child has been reaped by now, so its descriptors are closed and the lock went with them;
  // no waiting is needed.
  InputFile later = InputFile::Open(TAt("held.eft").c_str(), &error);
  EXPECT_TRUE(later.IsOpen());
  EXPECT_EQ(error, FileError::none);
}

TEST_F(FilesTest, TheLockMovesWithTheFileAndEndsWithClose) {
  WritePlain(At("a.spr"), Pattern(8, 0));
  FileError error = FileError::none;
  InputFile first = InputFile::Open(TAt("a.spr").c_str(), &error);
  ASSERT_TRUE(first.IsOpen());
  InputFile moved(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): checking the moved-from state
  // The lock belongs to the opened file and not to the process, so a second open is refused even
  // within the same process. That is what shows that the move carried the lock along and did not
  // drop it.
  EXPECT_FALSE(InputFile::Open(TAt("a.spr").c_str(), &error).IsOpen());
  EXPECT_EQ(error, FileError::sharingViolation);

  InputFile assigned;
  // Moving by assignment must hand over the lock in the same way as the constructor did, and leave
  // the file usable, as the size read below shows.
  assigned = std::move(moved);
  EXPECT_FALSE(InputFile::Open(TAt("a.spr").c_str(), &error).IsOpen());
  std::uint64_t size = 0;
  EXPECT_TRUE(assigned.Size(size, &error));
  EXPECT_EQ(size, 8u);

  assigned.Close();
  EXPECT_TRUE(InputFile::Open(TAt("a.spr").c_str(), &error).IsOpen());
}

// The hook makes one step fail per round. The injected diskFull is not an error that reading would
// give by itself, so finding it in the result proves that the hook's code was passed on.
TEST_F(FilesTest, InjectedReadFaultsFailTheirStepWithoutTouchingTheBuffer) {
  WritePlain(At("a.gra"), Pattern(100, 0));
  for (const char* failing : {"open", "size", "read"}) {
    SCOPED_TRACE(failing);
    std::vector<std::string> paths;
    SetFileFaultHookForTesting([&](const char* step, const std::string& path) {
      paths.push_back(path);
      return std::strcmp(step, failing) == 0 ? FileError::diskFull : FileError::none;
    });
    FileError error = FileError::none;
    InputFile f = InputFile::Open(TAt("a.gra").c_str(), &error);
    if (std::strcmp(failing, "open") == 0) {
      EXPECT_FALSE(f.IsOpen());
      EXPECT_EQ(error, FileError::diskFull);
      continue;
    }
    ASSERT_TRUE(f.IsOpen());
    // Starts at the true size, but the size step's failure still has to stop the sequence before
    // any read.
    std::uint64_t size = 100;
    const bool sized = f.Size(size, &error);
    EXPECT_EQ(sized, std::strcmp(failing, "size") != 0);
    Bytes buf(100, 0xCD);
    // When the size step failed, the short circuit keeps ReadAll from being called; when it
    // succeeded, ReadAll has to fail. Either way the buffer must keep its 0xCD bytes.
    EXPECT_FALSE(sized && f.ReadAll(buf, size, &error));
    EXPECT_EQ(error, FileError::diskFull);
    EXPECT_EQ(buf, Bytes(100, 0xCD));
    // The hook is told the path of the file in question at each step it saw.
    for (const std::string& p : paths) EXPECT_EQ(p, At("a.gra"));
  }
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(FilesTest, WriteCreatesANewFileWithTheUsualPermissions) {
  const Bytes content = Pattern(1440054, 5);
  ASSERT_EQ(WriteFileAtomic(TAt("frame_01.bmp").c_str(), content), FileError::none);
  EXPECT_EQ(ReadPlain(At("frame_01.bmp")), content);
  EXPECT_EQ(ModeOf(At("frame_01.bmp")) & 07777, 0644u);  // 0666 under the umask of 022
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"frame_01.bmp"});

  // An empty span is valid content and makes an empty file.
  ASSERT_EQ(WriteFileAtomic(TAt("empty.bmp").c_str(), {}), FileError::none);
  EXPECT_TRUE(ReadPlain(At("empty.bmp")).empty());
}

TEST_F(FilesTest, ReplacingKeepsThePermissionBits) {
  // The umask of 022 would turn 0664 into 0644 and 0606 into 0604, so these two show that the bits
  // are copied from the old file. With 0200 the file has no read bit at all, and the write must
  // still go through.
  for (mode_t mode : {0640u, 0600u, 0664u, 0606u, 0200u}) {
    SCOPED_TRACE(mode);
    WritePlain(At("c.gra"), Pattern(5000, 1), mode);
    const Bytes content = Pattern(70000, 2);
    ASSERT_EQ(WriteFileAtomic(TAt("c.gra").c_str(), content), FileError::none);
    EXPECT_EQ(ReadPlain(At("c.gra")), content);
    EXPECT_EQ(ModeOf(At("c.gra")) & 07777, mode);
    EXPECT_TRUE(S_ISREG(ModeOf(At("c.gra"))));
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"c.gra"});
  }
}

TEST_F(FilesTest, WriteRefusesTargetsItMustNotReplace) {
  const Bytes old = Pattern(64, 4);
  const Bytes fresh = Pattern(128, 8);
  ::mkdir(At("folder.bmp").c_str(), 0755);
  ASSERT_EQ(::mkfifo(At("pipe.bmp").c_str(), 0644), 0);
  WritePlain(At("ro444.bmp"), old, 0444);
  WritePlain(At("ro400.bmp"), old, 0400);
  WritePlain(At("ro555.bmp"), old, 0555);
  WritePlain(At("plain"), old);
  // Taken before the attempts, so that a temporary left behind by any refusal shows up in the
  // comparison.
  const std::set<std::string> before = Entries(dir_);

  const struct {
    const char* name;
    FileError code;
    FileCause cause;  // what the code alone does not tell
  } cases[] = {
      // Read-only by its bits, also for root.
      {"ro444.bmp", FileError::accessDenied, FileCause::readOnlyFile},
      {"ro400.bmp", FileError::accessDenied, FileCause::readOnlyFile},
      {"ro555.bmp", FileError::accessDenied, FileCause::readOnlyFile},
      // Not a regular file: left alone, never opened or written.
      {"folder.bmp", FileError::notRegularFile, FileCause::folderInTheWay},
      {"pipe.bmp", FileError::notRegularFile, FileCause::notRegularFile},
      {"folder.bmp/", FileError::notRegularFile, FileCause::folderInTheWay},
      // No folder to write into.
      {"nofolder/x.bmp", FileError::pathNotFound, FileCause::folderMissing},
      {"nofolder/deeper/x.bmp", FileError::pathNotFound, FileCause::folderMissing},
      {"plain/x.bmp", FileError::pathNotFound, FileCause::notAFolder},
  };
  for (const auto& c : cases) {
    // The result carries a code and a cause. A missing folder and a plain file in a folder's place
    // have the same code and differ in the cause alone.
    const FileResult r = WriteFileAtomic(TAt(c.name).c_str(), fresh);
    EXPECT_EQ(r.error, c.code) << c.name;
    EXPECT_EQ(r.cause, c.cause) << c.name;
  }
  EXPECT_EQ(Entries(dir_), before);
  for (const char* ro : {"ro444.bmp", "ro400.bmp", "ro555.bmp", "plain"}) EXPECT_EQ(ReadPlain(At(ro)), old) << ro;
  EXPECT_EQ(ModeOf(At("ro444.bmp")) & 07777, 0444u);
  EXPECT_TRUE(Entries(At("folder.bmp")).empty());
  EXPECT_TRUE(S_ISFIFO(ModeOf(At("pipe.bmp"))));
}

TEST_F(FilesTest, WriteThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  ::mkdir(At("real").c_str(), 0755);
  WritePlain(At("real/x.gra"), Pattern(10, 0), 0640);
  // The link's text is relative and counts from the folder the link is in, not from the working
  // directory.
  ASSERT_EQ(::symlink("real/x.gra", At("link.gra").c_str()), 0);
  const Bytes content = Pattern(33, 7);
  ASSERT_EQ(WriteFileAtomic(TAt("link.gra").c_str(), content), FileError::none);
  EXPECT_TRUE(S_ISLNK(ModeOf(At("link.gra"))));
  EXPECT_EQ(ReadPlain(At("real/x.gra")), content);
  EXPECT_EQ(ModeOf(At("real/x.gra")) & 07777, 0640u);
  // Both folders are checked, as a temporary could have been left beside the link or beside the
  // file it names.
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"link.gra", "real"}));
  EXPECT_EQ(Entries(At("real")), std::set<std::string>{"x.gra"});

  // A link to nowhere is not turned into a plain file.
  ASSERT_EQ(::symlink("real/none.gra", At("dangling.gra").c_str()), 0);
  EXPECT_NE(WriteFileAtomic(TAt("dangling.gra").c_str(), content), FileError::none);
  EXPECT_TRUE(S_ISLNK(ModeOf(At("dangling.gra"))));
  EXPECT_EQ(Entries(At("real")), std::set<std::string>{"x.gra"});
}

TEST_F(FilesTest, AFailedStepLeavesTheTargetAsItWasAndNoTemporaryFile) {
  const Bytes old = Pattern(1000, 1);
  const Bytes fresh = Pattern(150000, 2);  // several write pieces
  // Create fails with general here, because accessDenied at that step means something else: the
  // layer then turns to a write in place, which has tests of its own further down.
  const struct {
    const char* step;
    int nth;  // which call of that step fails
    FileError code;
  } cases[] = {
      {"create", 1, FileError::general}, {"write", 1, FileError::general},  {"write", 2, FileError::general},
      {"write", 1, FileError::diskFull}, {"write", 3, FileError::diskFull}, {"sync", 1, FileError::accessDenied},
      {"rename", 1, FileError::general},
  };
  for (bool existing : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.nth) + (existing ? " replacing" : " new"));
      std::error_code ec;
      std::filesystem::remove(At("t.gra"), ec);
      if (existing) WritePlain(At("t.gra"), old, 0640);
      // Counts calls of the chosen step alone, since the name is compared before the counter
      // moves. So "write" with 3 fails at the third piece, when two pieces are already in the
      // temporary.
      int calls = 0;
      std::vector<std::string> paths;
      SetFileFaultHookForTesting([&](const char* step, const std::string& path) {
        paths.push_back(path);
        return (std::strcmp(step, c.step) == 0 && ++calls == c.nth) ? c.code : FileError::none;
      });
      // The injected code must reach the caller unchanged, whichever step it came from.
      EXPECT_EQ(WriteFileAtomic(TAt("t.gra").c_str(), fresh), c.code);
      SetFileFaultHookForTesting(nullptr);
      if (existing) {
        EXPECT_EQ(ReadPlain(At("t.gra")), old);
        EXPECT_EQ(ModeOf(At("t.gra")) & 07777, 0640u);
        EXPECT_EQ(Entries(dir_), std::set<std::string>{"t.gra"});
      } else {
        EXPECT_TRUE(Entries(dir_).empty());
      }
      // Even steps that work on the temporary, such as write and sync, report the target's path to
      // the hook.
      for (const std::string& p : paths) EXPECT_EQ(p, At("t.gra"));
    }
  }
}

TEST_F(FilesTest, WhileAWriterIsMidWayTheOldFileIsWholeAndHeld) {
  const Bytes old = Pattern(2000, 1);
  const Bytes fresh = Pattern(200000, 2);
  WritePlain(At("w.gra"), old);
  std::promise<void> reached;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The hook runs on the writer's thread and also for this thread's own Open below, hence the
  // atomic counter.
  std::atomic<int> writes{0};
  SetFileFaultHookForTesting([&](const char* step, const std::string&) {
    // Stopping at the second write means that one piece is already stored. The test is for exactly
    // 2, because setting the promise again at a later piece would throw.
    if (std::strcmp(step, "write") == 0 && ++writes == 2) {
      reached.set_value();
      released.wait();
    }
    return FileError::none;
  });
  FileError result{-1};
  // The thread writes result and this thread reads it after join, so it needs no lock.
  std::thread writer([&] { result = WriteFileAtomic(TAt("w.gra").c_str(), fresh).error; });
  reached.get_future().wait();

  // The writer is parked inside its hook now, so what is seen here is the state in mid-write: the
  // target untouched, and locked against others.
  EXPECT_EQ(ReadPlain(At("w.gra")), old);
  FileError error = FileError::none;
  EXPECT_FALSE(InputFile::Open(TAt("w.gra").c_str(), &error).IsOpen());
  EXPECT_EQ(error, FileError::sharingViolation);
  EXPECT_EQ(Entries(dir_).size(), 2u);  // the target and the temporary file

  // The checks above use EXPECT and not ASSERT: leaving early would destroy a thread that is still
  // joinable, which ends the program.
  release.set_value();
  writer.join();
  EXPECT_EQ(result, FileError::none);
  EXPECT_EQ(ReadPlain(At("w.gra")), fresh);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"w.gra"});
}

TEST_F(FilesTest, ARealFullDiskFailsWithDiskFullAndKeepsTheOldFile) {
  const std::string mnt = At("small");
  ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
  // Mounting needs a mount namespace of its own, and leaving one again is not simple, so this is
  // done in a child. The small file system disappears together with it.
  const ChildOutcome outcome = RunInChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0)
      return std::string("SKIP: cannot make a mount namespace here: ") + std::strerror(errno);
    // Without this step the new mount could spread to the parent's namespace, as mounts are often
    // shared by default.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("SKIP: cannot make mounts private: ") + std::strerror(errno);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
      return std::string("SKIP: cannot mount a small tmpfs: ") + std::strerror(errno);
    const std::string target = mnt + "/full.gra";
    const Bytes old = Pattern(4000, 1);
    if (FileResult r = WriteFileAtomic(T(target).c_str(), old); r != FileError::none)
      return "first write failed with " + std::to_string(FileErrorCode(r.error));
    // 256 KiB cannot fit into 64 KiB, so the kernel itself refuses part-way, with no hook
    // involved.
    if (FileResult r = WriteFileAtomic(T(target).c_str(), Pattern(256 * 1024, 2)); r != FileError::diskFull)
      return "large write returned " + std::to_string(FileErrorCode(r.error)) + " instead of 112";
    if (ReadPlain(target) != old) return "the old file changed";
    if (Entries(mnt) != std::set<std::string>{"full.gra"}) return "a temporary file was left behind";
    // The space the failed write took is free again.
    const Bytes next = Pattern(20000, 3);
    // These 20000 bytes fit beside the old 4000, but not if the failed write's temporary still
    // filled the rest.
    if (FileResult r = WriteFileAtomic(T(target).c_str(), next); r != FileError::none)
      return "write after the failure returned " + std::to_string(FileErrorCode(r.error));
    if (ReadPlain(target) != next) return "the last write did not land";
    return "";
  });
  if (outcome.skipped) GTEST_SKIP() << outcome.failure;
  EXPECT_EQ(outcome.failure, "");
}

// mkdtemp makes the folder for its owner alone, so it is opened to all users first. The other user
// could then swap roots.gra by a rename, as the folder allows it; the layer has to refuse because
// the file itself is not writable for that user.
TEST_F(FilesTest, AnotherUsersFileIsNotReplacedButAWritableOneInAClosedFolderIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const Bytes old = Pattern(100, 1);
  ::chmod(dir_.c_str(), 0777);
  WritePlain(At("roots.gra"), old, 0644);  // writable by its owner only
  ::mkdir(At("closed").c_str(), 0755);
  WritePlain(At("closed/open.gra"), old, 0666);  // writable file, folder not
  // Prepared while still root. The child's user needs a cache folder of its own, because a write
  // in place keeps its rollback journal there. The variable is set in the child, so the parent's
  // environment stays as it is.
  const std::string cache = journals_.HomeFor(65534);
  const ChildOutcome outcome = RunInChild([&]() -> std::string {
    // The group is changed first: once the user id is no longer root's, the process may not change
    // its group any more.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("SKIP: setuid: ") + std::strerror(errno);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (FileResult r = WriteFileAtomic(T(At("roots.gra")).c_str(), Pattern(5, 5)); r != FileError::accessDenied)
      return "another user's file: " + std::to_string(FileErrorCode(r.error));
    // No temporary can be made beside it, but the file itself takes writes.
    if (FileResult r = WriteFileAtomic(T(At("closed/open.gra")).c_str(), Pattern(5, 5)); r != FileError::none)
      return "file in a closed folder: " + std::to_string(FileErrorCode(r.error));
    // The folder is what refuses a new file, not an attribute of any file.
    if (FileResult r = WriteFileAtomic(T(At("closed/new.gra")).c_str(), Pattern(5, 5)); r != FileError::cannotMake)
      return "new file in a closed folder: " + std::to_string(FileErrorCode(r.error));
    return "";
  });
  if (outcome.skipped) GTEST_SKIP() << outcome.failure;
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(ReadPlain(At("roots.gra")), old);
  EXPECT_EQ(ReadPlain(At("closed/open.gra")), Pattern(5, 5));
  // Writing in place leaves the inode as it was, and with it the owner and the permission bits.
  EXPECT_EQ(ModeOf(At("closed/open.gra")) & 07777, 0666u);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"closed", "roots.gra"}));
  EXPECT_EQ(Entries(At("closed")), std::set<std::string>{"open.gra"});
}

// ---------------------------------------------------------------------------
// Read, then replace: the lock guards the file, whatever name it has

TEST_F(FilesTest, AReaderThatWaitedForAReplaceReadsTheNewFile) {
  const Bytes old = Pattern(500, 1);
  const Bytes fresh = Pattern(700, 2);
  WritePlain(At("c.gra"), old, 0600);
  FileError error = FileError::none;
  InputFile holder = InputFile::Open(TAt("c.gra").c_str(), &error);
  ASSERT_TRUE(holder.IsOpen());

  // Without waiting, the held file is in use.
  EXPECT_FALSE(InputFile::Open(TAt("c.gra").c_str(), &error).IsOpen());
  EXPECT_EQ(error, FileError::sharingViolation);

  // A second reader opens the name now (the old file) and waits for the lock.
  std::promise<Bytes> seen;
  // The reader may open the old file before the replace and get its lock after it. By then the
  // name stands for another file, so the layer must notice this and read the new one; otherwise it
  // would return the 500 old bytes.
  std::thread reader([&] {
    FileError e = FileError::none;
    // The last argument is the longest wait in milliseconds, far more than this test takes.
    InputFile f = InputFile::Open(TAt("c.gra").c_str(), &e, 10000);
    // Room for either version, so that the wrong one is seen whole and not as a failed read. It is
    // cut to the true size afterwards.
    Bytes got(1000, 0);
    std::uint64_t size = 0;
    if (f.IsOpen() && f.Size(size, &e) && f.ReadAll(got, size, &e))
      got.resize(static_cast<std::size_t>(size));
    else
      got.clear();
    seen.set_value(got);
  });
  ::usleep(100 * 1000);

  // The holder's own lock does not refuse its replace; the new file keeps the bits.
  WriteOptions options;
  // Names the InputFile whose lock the writer already has. Without it the write would be refused,
  // because the file is in use by this very process.
  options.held = &holder;
  ASSERT_EQ(WriteFileAtomic(TAt("c.gra").c_str(), fresh, options), FileError::none);
  EXPECT_EQ(ModeOf(At("c.gra")) & 07777, 0600u);
  // Frees the lock on the old file, which lets the waiting reader go on.
  holder.Close();

  reader.join();
  EXPECT_EQ(seen.get_future().get(), fresh);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"c.gra"});
}

TEST_F(FilesTest, AWaitForAHeldFileEndsAfterItsTime) {
  WritePlain(At("c.gra"), Pattern(10, 1));
  FileError error = FileError::none;
  InputFile holder = InputFile::Open(TAt("c.gra").c_str(), &error);
  ASSERT_TRUE(holder.IsOpen());
  // A monotonic clock, so that setting the system time during the wait does not upset the
  // measurement.
  auto nowMs = [] {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  };
  const long long start = nowMs();
  EXPECT_FALSE(InputFile::Open(TAt("c.gra").c_str(), &error, 300).IsOpen());
  EXPECT_EQ(error, FileError::sharingViolation);
  // There is no upper limit here, since a busy machine may take longer.
  EXPECT_GE(nowMs() - start, 300);
  // Another holder's lock still refuses a replace.
  InputFile other;
  WriteOptions options;
  // This InputFile was never opened and holds nothing. Setting the option is not enough; it has to
  // be the one that has the lock.
  options.held = &other;
  EXPECT_EQ(WriteFileAtomic(TAt("c.gra").c_str(), Pattern(3, 3), options), FileError::sharingViolation);
}

// ---------------------------------------------------------------------------
// Options of a write

TEST_F(FilesTest, ALinkReplacedAsAnEntryLeavesItsTargetAlone) {
  const Bytes secret = Pattern(40, 9);
  ::mkdir(At("elsewhere").c_str(), 0755);
  WritePlain(At("elsewhere/secret"), secret, 0600);
  ASSERT_EQ(::symlink("elsewhere/secret", At("x_01.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", At("x_02.bmp").c_str()), 0);
  WriteOptions options;
  // By default a write goes through a link to the file it names and refuses a link to nowhere.
  // With this option the link itself is replaced, so both kinds become plain files.
  options.replaceLink = true;
  for (const char* name : {"x_01.bmp", "x_02.bmp"}) {
    SCOPED_TRACE(name);
    const Bytes content = Pattern(20, 4);
    ASSERT_EQ(WriteFileAtomic(TAt(name).c_str(), content, options), FileError::none);
    EXPECT_TRUE(S_ISREG(ModeOf(At(name))));
    // These are the bits of a new file under the umask, not the 0600 of the file the link pointed
    // to.
    EXPECT_EQ(ModeOf(At(name)) & 07777, 0644u);
    EXPECT_EQ(ReadPlain(At(name)), content);
  }
  EXPECT_EQ(ReadPlain(At("elsewhere/secret")), secret);
  EXPECT_EQ(ModeOf(At("elsewhere/secret")) & 07777, 0600u);
  EXPECT_EQ(Entries(dir_), (std::set<std::string>{"elsewhere", "x_01.bmp", "x_02.bmp"}));
}

TEST_F(FilesTest, ANewFileCanBeGivenExactBits) {
  for (int mode : {0600, 0640, 0666, 0604}) {
    SCOPED_TRACE(mode);
    std::error_code ec;
    // The file has to be gone in each round, because replacing an existing one keeps its bits and
    // would hide the option.
    std::filesystem::remove(At("c.gra.bak"), ec);
    WriteOptions options;
    options.newFileMode = mode;
    ASSERT_EQ(WriteFileAtomic(TAt("c.gra.bak").c_str(), Pattern(10, 1), options), FileError::none);
    EXPECT_EQ(ModeOf(At("c.gra.bak")) & 07777, static_cast<mode_t>(mode));  // not narrowed by the umask
  }
}

TEST_F(FilesTest, APreparedWriteChangesNothingUntilCommitted) {
  const Bytes old = Pattern(100, 1);
  const Bytes fresh = Pattern(90000, 2);
  WritePlain(At("c.gra"), old);
  {
    // The first half drops a prepared write: the block's end destroys it without Commit, and that
    // has to remove the temporary. The error starts as something other than none, so success must
    // set it.
    FileResult error{FileError{-1}};
    PendingWrite w = PendingWrite::Prepare(TAt("c.gra").c_str(), fresh, {}, &error);
    ASSERT_TRUE(w.IsReady());
    EXPECT_EQ(error, FileError::none);
    EXPECT_EQ(ReadPlain(At("c.gra")), old);
    // The temporary is ours by its name and holds every byte already.
    const std::set<std::string> names = Entries(dir_);
    ASSERT_EQ(names.size(), 2u);
    // The set is sorted and a dot comes before a letter, so the temporary is the first of the two
    // names.
    const std::string temp = *names.begin();
    const std::string prefix = ".c.gra.vask-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(temp.rfind(prefix, 0), 0u) << temp;
    // After the process id come six characters and then ".tmp", four more. The clean-up of stale
    // temporaries goes by this same pattern.
    EXPECT_EQ(temp.size(), prefix.size() + 6 + 4) << temp;
    EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
    EXPECT_EQ(ReadPlain(At(temp)), fresh);
  }  // dropped unfinished
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"c.gra"});
  EXPECT_EQ(ReadPlain(At("c.gra")), old);

  FileResult error{FileError{-1}};
  PendingWrite w = PendingWrite::Prepare(TAt("c.gra").c_str(), fresh, {}, &error);
  ASSERT_TRUE(w.IsReady());
  // All bytes were stored by Prepare, so Commit has no content left to write and just puts the
  // temporary in the target's place.
  EXPECT_EQ(w.Commit(), FileError::none);
  EXPECT_EQ(ReadPlain(At("c.gra")), fresh);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"c.gra"});
}

// ---------------------------------------------------------------------------
// A folder that takes no new file

TEST_F(FilesTest, AFolderThatRefusesTheTemporaryGetsAnInPlaceWriteOrIsNamed) {
  const Bytes old = Pattern(3000, 1);
  const Bytes fresh = Pattern(150000, 2);  // several write pieces
  // Refuses temporaries with accessDenied and lets the write numbered failWrite run out of space.
  // The counter goes up before it is compared and so starts at 1, which makes 0 mean that no write
  // fails.
  auto refuseTemporary = [](int failWrite) {
    // The hook outlives this lambda's call, so the counter is shared through a pointer and not
    // captured by reference.
    auto writes = std::make_shared<int>(0);
    SetFileFaultHookForTesting([=](const char* step, const std::string&) {
      if (std::strcmp(step, "create") == 0) return FileError::accessDenied;
      if (std::strcmp(step, "write") == 0 && ++*writes == failWrite) return FileError::diskFull;
      return FileError::none;
    });
  };

  // A writable file is written where it is: same file, new bytes, no temporary.
  WritePlain(At("w.gra"), old, 0640);
  struct stat before {};
  ::stat(At("w.gra").c_str(), &before);
  refuseTemporary(0);
  EXPECT_EQ(WriteFileAtomic(TAt("w.gra").c_str(), fresh), FileError::none);
  struct stat after {};
  ::stat(At("w.gra").c_str(), &after);
  // The same inode proves that the bytes went into the old file; a replace would have brought a
  // new one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadPlain(At("w.gra")), fresh);
  EXPECT_EQ(ModeOf(At("w.gra")) & 07777, 0640u);

  // Shorter bytes in place leave nothing of the longer old ones behind.
  EXPECT_EQ(WriteFileAtomic(TAt("w.gra").c_str(), old), FileError::none);
  EXPECT_EQ(ReadPlain(At("w.gra")), old);

  // A write that fails half-way puts the old bytes back.
  refuseTemporary(2);
  // The first piece has already overwritten old bytes when the second fails. The counter is past 2
  // afterwards, so the hook does not stand in the way of putting them back.
  EXPECT_EQ(WriteFileAtomic(TAt("w.gra").c_str(), fresh), FileError::diskFull);
  EXPECT_EQ(ReadPlain(At("w.gra")), old);

  // A new file cannot be made: the folder is what is reported.
  refuseTemporary(0);
  // With no file there is nothing to write in place, so the refusal is final, and it is reported
  // as cannotMake instead of accessDenied.
  EXPECT_EQ(WriteFileAtomic(TAt("new.gra").c_str(), fresh), FileError::cannotMake);
  SetFileFaultHookForTesting(nullptr);
  EXPECT_EQ(Entries(dir_), std::set<std::string>{"w.gra"});
}

// ---------------------------------------------------------------------------
// The rollback journal of a write in place

void RefuseTemporaries() {
  // Makes the layer fall back to writing in place for files that exist. The hook stays until it is
  // replaced or cleared, and it captures nothing, so it can outlive its caller.
  SetFileFaultHookForTesting([](const char* step, const std::string&) {
    return std::strcmp(step, "create") == 0 ? FileError::accessDenied : FileError::none;
  });
}

TEST_F(FilesTest, AWriteInPlaceKeepsTheOldBytesInAPrivateJournalUntilTheNewOnesAreFlushed) {
  const Bytes old = Pattern(150000, 1), fresh = Pattern(70000, 2);
  WritePlain(At("w.gra"), old, 0666);
  // A second name for the same inode. A write in place changes what both names show, while a
  // replace would leave this one with the old bytes.
  ASSERT_EQ(::link(At("w.gra").c_str(), At("link.gra").c_str()), 0);
  const std::string journals = journals_.Journals();
  std::set<std::string> seen;
  Bytes journal, target;
  mode_t journalMode = 0, folderMode = 0;
  SetFileFaultHookForTesting([&](const char* step, const std::string&) {
    if (std::strcmp(step, "create") == 0) return FileError::accessDenied;
    // Looks at the disk once, at the first write step: after that, seen is no longer empty and the
    // snapshot is kept.
    if (std::strcmp(step, "write") == 0 && seen.empty()) {
      // Before the first new byte: the old ones are in the journal.
      seen = Entries(journals);
      // With no journal there is no first name to read; the size check after the write reports
      // that case.
      if (!seen.empty()) {
        journal = ReadPlain(journals + "/" + *seen.begin());
        journalMode = ModeOf(journals + "/" + *seen.begin()) & 07777;
      }
      folderMode = ModeOf(journals) & 07777;
      target = ReadPlain(At("w.gra"));
    }
    return FileError::none;
  });
  ASSERT_EQ(WriteFileAtomic(TAt("w.gra").c_str(), fresh), FileError::none);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(journalMode, 0600u);
  EXPECT_EQ(folderMode, 0700u);
  EXPECT_EQ(target, old);
  // The old bytes are looked for at the end of the journal, so other data may stand before them.
  // The length has to be known first, since counting back past the beginning would be undefined.
  ASSERT_GE(journal.size(), old.size());
  EXPECT_TRUE(std::equal(old.begin(), old.end(), journal.end() - static_cast<std::ptrdiff_t>(old.size())));
  // Done: the journal is gone, and a hard link sees the new bytes.
  EXPECT_EQ(Entries(journals), std::set<std::string>{});
  EXPECT_EQ(ReadPlain(At("w.gra")), fresh);
  EXPECT_EQ(ReadPlain(At("link.gra")), fresh);
}

TEST_F(FilesTest, AWriteInPlaceCutOffIsPutBackByTheNextOpenOrWrite) {
  const Bytes old = Pattern(150000, 1), fresh = Pattern(200000, 2), later = Pattern(500, 3);
  // Each case kills a writer at a given step and then lets the next use of the file find the
  // journal. The step and its count say where the writer dies: "write" with 2 is after one piece
  // of new bytes has gone in.
  struct Case {
    const char* name;
    const char* step;  // where the writer dies
    int count;
    int sig;
    // What is done next: open the file by its name, open it through the hard link, write it anew,
    // or rename it and then open it under the new name.
    enum { open, openTheLink, write, renameFirst } next;
    bool putBack;  // the old bytes come back, with a notice
  };
  const Case cases[] = {
      {"killed half-way through the new bytes", "write", 2, SIGKILL, Case::open, true},
      {"ended by SIGTERM there", "write", 3, SIGTERM, Case::open, true},
      {"the next open is through a hard link", "write", 2, SIGKILL, Case::openTheLink, true},
      {"the next is a write", "write", 2, SIGKILL, Case::write, true},
      {"killed while the journal was written", "journal", 2, SIGKILL, Case::open, false},
      // A file number may go to another file once this one is gone: a
      // journal whose file is no longer at its path puts nothing back.
      {"renamed before it was opened", "write", 2, SIGKILL, Case::renameFirst, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFileFaultHookForTesting(nullptr);
    WritePlain(At("c.gra"), old, 0666);
    // Removing a name that is not there is no error, so this also works in the first round. The
    // link is then made afresh, because an earlier round may have moved the file away from its old
    // name.
    std::filesystem::remove(At("link.gra"));
    ASSERT_EQ(::link(At("c.gra").c_str(), At("link.gra").c_str()), 0);
    std::vector<RollbackNotice> notices;
    SetRollbackNoticeHook([&](const RollbackNotice& n) { notices.push_back(n); });
    ASSERT_TRUE(testing::CutOffWriteInPlace(At("c.gra"), fresh, c.step, c.count, c.sig));
    // The dead writer could not tidy up, so its journal is still there, even where it died while
    // writing that journal.
    EXPECT_EQ(Entries(journals_.Journals()).size(), 1u);
    // Read with a plain stream, because opening the file through the layer would already put the
    // old bytes back.
    const Bytes torn = ReadPlain(At("c.gra"));
    if (std::strcmp(c.step, "write") == 0) {
      // Makes sure that the file was really damaged, or finding the old bytes later would prove
      // nothing. A writer killed at the journal step had not touched the file yet.
      EXPECT_NE(torn, old);
    }

    // The path that the next use goes by, which is also the one the notice has to name.
    std::string named = At("c.gra");
    FileError error = FileError::general;
    Bytes after;
    if (c.next == Case::write) {
      EXPECT_EQ(WriteFileAtomic(TAt("c.gra").c_str(), later), FileError::none);
      EXPECT_EQ(ReadPlain(At("c.gra")), later);
    } else {
      if (c.next == Case::openTheLink) named = At("link.gra");
      if (c.next == Case::renameFirst) {
        named = At("moved.gra");
        // The link keeps its name and still leads to the same inode, but the recorded path is now
        // empty, and that is what decides.
        ASSERT_EQ(::rename(At("c.gra").c_str(), named.c_str()), 0);
      }
      InputFile f = InputFile::Open(T(named).c_str(), &error);
      ASSERT_TRUE(f.IsOpen()) << FileErrorCode(error);
      after.resize(old.size() + fresh.size());
      std::uint64_t size = 0;
      ASSERT_TRUE(f.Size(size, &error));
      after.resize(static_cast<std::size_t>(size));
      ASSERT_TRUE(f.ReadAll(after, size, &error));
      // Where nothing is put back, the bytes must be just as the dead writer left them.
      EXPECT_EQ(after, c.putBack ? old : torn);
    }
    // A write gives the notice too: it first settles the earlier, unfinished write and then stores
    // its own bytes.
    ASSERT_EQ(notices.size(), c.putBack ? 1u : 0u);
    if (c.putBack) {
      EXPECT_TRUE(notices[0].restored);
      EXPECT_EQ(notices[0].path, named);
      EXPECT_EQ(RollbackNoticeText(notices[0]),
                named + ": an earlier write of this file did not finish; its old bytes are back");
    }
    // The journal is removed in all cases, also where it was not used, so it cannot be applied
    // later.
    EXPECT_EQ(Entries(journals_.Journals()), std::set<std::string>{});
    std::filesystem::remove(At("moved.gra"));
  }
  // The last hook refers to a vector that ended with the loop, so it must not stay installed.
  SetRollbackNoticeHook(nullptr);
}

TEST_F(FilesTest, WhereNoJournalCanBeWrittenAWriteInPlaceIsRefusedNamingTheFolder) {
  const Bytes old = Pattern(3000, 1);
  // Each case sets up its cache folder and says how the message names it.
  struct Case {
    const char* name;
    std::function<std::string(const std::string& home)> set;
  };
  const Case cases[] = {
      {"the cache folder cannot be made",
       [](const std::string& home) {
         // A plain file stands where the cache folder should be, so no folder can be made inside
         // it.
         WritePlain(home + "/file", {1});
         ::setenv("XDG_CACHE_HOME", (home + "/file").c_str(), 1);
         return home + "/file/vask";
       }},
      {"others may write the journals' folder",
       [](const std::string& home) {
         ::mkdir((home + "/vask").c_str(), 0700);
         ::chmod((home + "/vask").c_str(), 0777);
         // The folder could be used, but others may write to it, and that alone is reason enough
         // to refuse. The chmod is needed because the fixture's umask would keep those bits from a
         // plain mkdir.
         return home + "/vask";
       }},
      {"the journal cannot be written",
       [](const std::string& home) {
         // This takes the place of the hook set by RefuseTemporaries, so it has to refuse the
         // create step itself as well; otherwise the write would go through a temporary and need
         // no journal.
         SetFileFaultHookForTesting([](const char* step, const std::string&) {
           if (std::strcmp(step, "create") == 0) return FileError::accessDenied;
           return std::strcmp(step, "journal") == 0 ? FileError::diskFull : FileError::none;
         });
         return home + "/vask";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::JournalHome home;  // the case's setting ends with it
    WritePlain(At("r.gra"), old, 0666);
    // Must come before the case's own setup, as the last case installs a hook that has to stay in
    // force.
    RefuseTemporaries();
    // The journals' folder ends in "/vask", five characters; without them it is the cache folder
    // that the cases build on.
    const std::string folder = c.set(home.Journals().substr(0, home.Journals().size() - 5));
    const FileResult r = WriteFileAtomic(TAt("r.gra").c_str(), Pattern(100000, 2));
    EXPECT_EQ(r.error, FileError::cannotMake);
    EXPECT_EQ(r.cause, FileCause::noJournal);
    EXPECT_EQ(FileErrorMessage(r, dir_),
              "the folder " + dir_ +
                  " takes no new file, and no rollback journal for a write in place can be made in " + folder);
    // With no journal to fall back on, not one new byte may go into the file.
    EXPECT_EQ(ReadPlain(At("r.gra")), old);
    SetFileFaultHookForTesting(nullptr);
  }
}

TEST_F(FilesTest, AHundredGibibyteSparseTargetGoesThroughItsJournalInFlatMemory) {
  const std::string target = At("sparse.gra");
  constexpr std::uint64_t kSize = 100ull << 30;
  const Bytes piece = Pattern(64 * 1024, 7);
  // Data at the start (8 MiB), in the middle and at the very end; holes between.
  const std::vector<std::pair<std::uint64_t, int>> data = {{0, 128}, {kSize / 2, 1}, {kSize - 4096, 0}};
  {
    const int fd = ::open(target.c_str(), O_CREAT | O_RDWR, 0666);
    ASSERT_GE(fd, 0);
    // Some file systems cannot hold a file this large, and that says nothing about the layer, so
    // the test is skipped.
    if (::ftruncate(fd, static_cast<off_t>(kSize)) != 0) {
      ::close(fd);
      GTEST_SKIP() << "no file of 100 GiB here: " << std::strerror(errno);
    }
    for (const auto& [at, pieces] : data) {
      for (int i = 0; i < pieces; ++i)
        ASSERT_EQ(::pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(at + i * piece.size())),
                  static_cast<ssize_t>(piece.size()));
      if (pieces == 0) {
        ASSERT_EQ(::pwrite(fd, piece.data(), 4096, static_cast<off_t>(at)), 4096);
      }
    }
    ::close(fd);
  }
  // Cut off half-way, it comes back whole, holes and all.
  ASSERT_TRUE(testing::CutOffWriteInPlace(target, Pattern(200000, 3), "write", 2, SIGKILL));
  {
    FileError error = FileError::general;
    // This open is the step that finds the journal and restores the file; the checks after it look
    // at the result.
    InputFile f = InputFile::Open(T(target).c_str(), &error);
    ASSERT_TRUE(f.IsOpen()) << FileErrorCode(error);
    std::uint64_t size = 0;
    ASSERT_TRUE(f.Size(size, &error));
    EXPECT_EQ(size, kSize);
    Bytes got(piece.size());
    for (const auto& [at, pieces] : data) {
      // The tail entry has a count of 0 but still needs one round, with the shorter length chosen
      // below.
      for (int i = 0; i < std::max(pieces, 1); ++i) {
        const std::size_t n = pieces == 0 ? 4096 : piece.size();
        got.resize(n);
        ASSERT_TRUE(f.ReadRange(at + i * piece.size(), got, &error));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), piece.begin())) << "at " << at + i * piece.size();
      }
    }
    // Filled with ones, so the zeros expected from the hole must come from the read.
    got.assign(4096, 1);
    ASSERT_TRUE(f.ReadRange(kSize / 4, got, &error));
    EXPECT_EQ(got, Bytes(4096, 0));
    struct stat st {};
    ::stat(target.c_str(), &st);
    // st_blocks counts units of 512 bytes. A little over 8 MiB holds data, so staying under 64 MiB
    // leaves room for the file system's own needs, yet catches holes that were written out as
    // zeros.
    EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, 64ull << 20) << "the holes were filled";
  }
  // Memory is measured in a child of its own, from where it stands.
  const ChildOutcome outcome = RunInChild([&]() -> std::string {
    RefuseTemporaries();
    struct rusage before {
    }, after{};
    ::getrusage(RUSAGE_SELF, &before);
    if (FileResult r = WriteFileAtomic(T(target).c_str(), Pattern(1000, 3)); r != FileError::none)
      return "the write in place failed with " + std::to_string(FileErrorCode(r.error));
    ::getrusage(RUSAGE_SELF, &after);
    // Linux gives ru_maxrss in KiB, so the limit is 4 MiB, less than the 8 MiB of data at the
    // file's start: copying that in one go would already exceed it.
    if (after.ru_maxrss - before.ru_maxrss > 4 * 1024)
      return "the write took " + std::to_string(after.ru_maxrss - before.ru_maxrss) + " KiB more memory";
    return "";
  });
  EXPECT_EQ(outcome.failure, "");
  // The file is now just 1000 bytes long, so reading it whole is no problem any more.
  EXPECT_EQ(ReadPlain(target), Pattern(1000, 3));
  EXPECT_EQ(Entries(journals_.Journals()), std::set<std::string>{});
}

// ---------------------------------------------------------------------------
// Temporaries and signals

TEST_F(FilesTest, ASignalDuringAWriteRemovesTheTemporaryAndStillEndsTheProcess) {
  const Bytes old = Pattern(4000, 1);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    WritePlain(At("s.gra"), old);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // The disposition stays as the process has it (see kProgramsSignals):
      // resetting it here would drop the cleanup an earlier write in this
      // process installed, and the cleanup is installed once per process.
      SetFileFaultHookForTesting([&](const char* step, const std::string&) {
        // At the first write the temporary exists and is still incomplete. The child tells its
        // parent and then sleeps until a signal comes, so the signal is sure to arrive in
        // mid-write.
        if (std::strcmp(step, "write") == 0) {
          if (::write(ready[1], "w", 1) != 1) ::_exit(4);
          // pause returns after a signal was handled, so the loop keeps the child here if the
          // handler should come back.
          for (;;) ::pause();
        }
        return FileError::none;
      });
      (void)WriteFileAtomic(TAt("s.gra").c_str(), Pattern(200000, 2));
      ::_exit(3);
    }
    ::close(ready[1]);
    char c = 0;
    // Waits for the child's byte, so the signal is not sent before the temporary is there.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(Entries(dir_).size(), 2u);  // the temporary exists now
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The process must end by the signal itself and not by a normal exit, because a shell or a
    // parent program tells the two apart.
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_EQ(Entries(dir_), std::set<std::string>{"s.gra"});
    EXPECT_EQ(ReadPlain(At("s.gra")), old);
  }
}

TEST_F(FilesTest, AProcessStartedWithoutStandardDescriptorsOpensNoFileOnTheirNumbers) {
  WritePlain(At("in.txt"), Pattern(10, 1));
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{0, 1, 2}, {1}, {0, 2}}) {
    const ChildOutcome outcome = RunInChild([&]() -> std::string {
      const int in = ::open(At("in.txt").c_str(), O_RDONLY);
      // All three numbers lead to a known file first, whatever the test runner had there; then
      // this round's selection is closed.
      for (int fd = 0; fd <= 2; ++fd) ::dup2(in, fd);
      ::close(in);
      struct stat before {};
      ::fstat(0, &before);
      for (int fd : closed) ::close(fd);
      PrepareProcess();
      // The system gives out the lowest free number, so a result of 2 or less means that
      // PrepareProcess left a gap.
      const int opened = ::open(At("in.txt").c_str(), O_RDONLY);
      if (opened <= 2) return "a new file took descriptor " + std::to_string(opened);
      for (int fd = 0; fd <= 2; ++fd) {
        const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        char c = 0;
        errno = 0;
        // A closed one still fails as it did; an open one is left alone.
        const bool used = fd == 0 ? ::read(fd, &c, 1) == 1 : ::write(fd, "x", 1) == 1;
        if (wasClosed && (used || errno != EBADF)) return "descriptor " + std::to_string(fd) + " took a read or write";
        struct stat now {};
        // The inode tells whether standard input still leads to the same file as before.
        if (!wasClosed && fd == 0 && (::fstat(0, &now) != 0 || now.st_ino != before.st_ino))
          return "an open standard input was replaced";
      }
      return "";
    });
    EXPECT_EQ(outcome.failure, "") << closed.size();
  }
  EXPECT_EQ(ReadPlain(At("in.txt")), Pattern(10, 1));
}

TEST_F(FilesTest, AWriteRemovesStaleTemporariesOfOursAndNothingElse) {
  // A pid that is surely gone: a child that has ended and been reaped.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // This process id belongs to no running process now, which marks a temporary as left over. The
  // id in live is this process's own.
  const std::string dead = std::to_string(gone);
  const std::string live = std::to_string(::getpid());
  const std::string staleName = ".a.gra.vask-" + dead + "-abc123.tmp";
  const std::string heldName = ".b.gra.vask-" + dead + "-def456.tmp";  // its writer is elsewhere, still holding it
  const std::string liveName = ".c.gra.vask-" + live + "-ghi789.tmp";
  // Near misses of the pattern, which must stay: another program's ending, three characters
  // instead of six, no leading dot, and no number for the process id.
  const std::vector<std::string> notOurs = {".a.gra.qmqomts8", ".a.gra.vask-" + dead + "-abc.tmp",
                                            "a.gra.vask-" + dead + "-abc123.tmp", ".a.gra.vask-x-abc123.tmp"};
  for (const std::string& n : notOurs) WritePlain(At(n), Pattern(5, 0));
  for (const std::string& n : {staleName, heldName, liveName}) WritePlain(At(n), Pattern(5, 0));
  const int holder = ::open(At(heldName).c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // A lock outweighs a dead process id: a process seen under another number, as across containers,
  // may still be writing the file.
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  // The clean-up covers the folder and not just leftovers of the same target: writing out.bmp
  // removes a temporary that was made for a.gra.
  ASSERT_EQ(WriteFileAtomic(TAt("out.bmp").c_str(), Pattern(10, 1)), FileError::none);
  ::close(holder);
  std::set<std::string> want(notOurs.begin(), notOurs.end());
  want.insert({heldName, liveName, "out.bmp"});
  EXPECT_EQ(Entries(dir_), want);
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(FilesTest, DeleteRemovesOnlyRegularFiles) {
  WritePlain(At("part.bmp"), Pattern(10, 0));
  WritePlain(At("kept.bmp"), Pattern(10, 0));
  ::mkdir(At("folder.bmp").c_str(), 0755);
  ASSERT_EQ(::mkfifo(At("pipe.bmp").c_str(), 0644), 0);
  // The link leads to a regular file, but the entry itself is what counts, so it is refused and
  // its target stays too.
  ASSERT_EQ(::symlink("kept.bmp", At("link.bmp").c_str()), 0);
  const struct {
    const char* name;
    FileError code;
    bool remains;
  } cases[] = {
      {"part.bmp", FileError::none, false},
      {"folder.bmp", FileError::accessDenied, true},
      {"pipe.bmp", FileError::accessDenied, true},
      {"link.bmp", FileError::accessDenied, true},
      {"missing.bmp", FileError::fileNotFound, false},
      {"nofolder/x.bmp", FileError::pathNotFound, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeleteRegularFile(TAt(c.name).c_str()), c.code) << c.name;
    // For the names that were not there, this also shows that the failed call created nothing.
    EXPECT_EQ(Exists(At(c.name)), c.remains) << c.name;
  }
  EXPECT_TRUE(Exists(At("kept.bmp")));
}

// ---------------------------------------------------------------------------
// Names

TEST_F(FilesTest, AJapaneseNameRoundTripsAndNamesARealFile) {
  const tstring name = TX("画像.gra");
  std::string native;
  // The text form and the native form must turn into each other without loss, since the layer
  // converts names in both directions.
  ASSERT_TRUE(ToNativePath(name.c_str(), native));
  EXPECT_EQ(native, kJapaneseName);
  tstring back;
  ASSERT_TRUE(FromNativePath(native, back));
  EXPECT_EQ(back, name);

  const Bytes content = Pattern(77, 1);
  ASSERT_EQ(WriteFileAtomic(TAt(kJapaneseName).c_str(), content), FileError::none);
  // Read back under the spelt-out UTF-8 bytes, which proves that the name on disk is the real one
  // and not a form that just the layer's own conversion understands.
  EXPECT_EQ(ReadPlain(At(kJapaneseName)), content);
  FileError error = FileError::none;
  InputFile f = InputFile::Open(TAt(kJapaneseName).c_str(), &error);
  ASSERT_TRUE(f.IsOpen());
  Bytes buf(77);
  EXPECT_TRUE(f.ReadAll(buf, 77, &error));
  EXPECT_EQ(buf, content);
}

TEST_F(FilesTest, ANameThatIsNoTextIsKeptByteForByte) {
  // Bytes that are no UTF-8: a lone lead byte, a stray continuation byte, an
  // encoded surrogate, an overlong slash, and a valid character between them.
  const std::vector<std::string> names = {"x\xFE.gra",        "\x80",         "a\xC3(.gra",
                                          "\xED\xB2\x80.gra", "\xC0\xAF.gra", "\xE7\x94\xBB\xFF\xE5\x83\x8F.gra"};
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    tstring text;
    if (kCodePageBuild) {
      // A code page has no place for such bytes, so that build must refuse the name and not
      // replace what it cannot express.
      EXPECT_FALSE(FromNativePath(name, text));
      continue;
    }
    ASSERT_TRUE(FromNativePath(name, text));
    std::string back;
    ASSERT_TRUE(ToNativePath(text.c_str(), back));
    // Each stray byte must come back as it was. A conversion that put a replacement character in
    // its place could open or overwrite a different file.
    EXPECT_EQ(back, name);
    const Bytes content = Pattern(9, 3);
    ASSERT_EQ(WriteFileAtomic((T(dir_ + "/") + text).c_str(), content), FileError::none);
    EXPECT_EQ(ReadPlain(At(name)), content);
    FileError error = FileError::none;
    EXPECT_TRUE(InputFile::Open((T(dir_ + "/") + text).c_str(), &error).IsOpen());
  }
  if (!kCodePageBuild) {
    // Nothing was written under a look-alike name.
    EXPECT_EQ(Entries(dir_).size(), names.size());
    EXPECT_FALSE(Exists(At("x?.gra")));
  }
}

TEST_F(FilesTest, NamesOutsideCodePage932) {
  const std::string emoji = "\xF0\x9F\x98\x80.gra";  // U+1F600
  const std::string kanji = "\xF0\xA0\xAE\xB7.gra";  // U+20BB7
  // Both characters lie above U+FFFF and take two 16-bit units in the text form, so U+1F600
  // becomes D83D DE00. The pair has to join again into four UTF-8 bytes.
  for (const std::string& utf8 : {emoji, kanji}) {
    tstring text;
    if (kCodePageBuild) {
      // The code-page build cannot even name such a file.
      EXPECT_FALSE(FromNativePath(utf8, text));
      continue;
    }
    ASSERT_TRUE(FromNativePath(utf8, text));
    std::string native;
    ASSERT_TRUE(ToNativePath(text.c_str(), native));
    EXPECT_EQ(native, utf8);
    EXPECT_EQ(WriteFileAtomic((T(dir_ + "/") + text).c_str(), Pattern(3, 0)), FileError::none);
    EXPECT_TRUE(Exists(At(utf8)));
  }
#if !defined(VASK_CODEPAGE_BUILD)
  // A lone surrogate has no native form: that path cannot be opened or made.
  const tchar broken[] = {u'a', 0xD800, u'.', u'g', u'r', u'a', 0};
  std::string native;
  // The conversion must fail here and not drop or replace the lone half, or open and write would
  // work on another name than the one given.
  EXPECT_FALSE(ToNativePath(broken, native));
  FileError error = FileError::none;
  EXPECT_FALSE(InputFile::Open(broken, &error).IsOpen());
  EXPECT_NE(error, FileError::none);
  EXPECT_NE(WriteFileAtomic(broken, Pattern(3, 0)), FileError::none);
#endif
}

}  // namespace
}  // namespace vask
