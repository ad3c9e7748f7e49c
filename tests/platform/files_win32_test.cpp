// The file layer on Windows: handles that share nothing but deletion, the
// replace through a temporary file, and the system's own error codes.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/files_testing.h"
#include "tests/support/fixtures.h"
#include "tests/platform/files_fixture.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

using vask::testing::Bytes;
using vask::testing::kJapaneseName;
using vask::testing::Pattern;

// Converts in two passes: the first call only returns the length in UTF-16 units, the second fills
// a string of that size. The byte count is passed explicitly, so no terminating null is counted or
// stored. An empty name gives 0 from the first call and so an empty string.
std::wstring Wide(const std::string& utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// The folder's entries as Windows lists them, in UTF-8.
std::set<std::string> Entries(const std::string& dir) {
  // An empty set comes back both for an empty folder and for one that cannot be listed, since a
  // failed FindFirstFileW returns `names` untouched.
  std::set<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileW((Wide(dir) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring n = found.cFileName;
    // In a do-while loop `continue` jumps to the condition, so FindNextFileW still advances past
    // the two dot entries.
    if (n == L"." || n == L"..") continue;
    const int len =
        ::WideCharToMultiByte(CP_UTF8, 0, n.data(), static_cast<int>(n.size()), nullptr, 0, nullptr, nullptr);
    std::string u(static_cast<std::size_t>(len), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, n.data(), static_cast<int>(n.size()), u.data(), len, nullptr, nullptr);
    names.insert(u);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

// The fault hooks set by the tests capture locals by reference, so none may outlive its test.
// TearDown clears the hook even when a failed ASSERT has left the test body early.
class WinFilesTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFileFaultHookForTesting(nullptr); }
  std::string At(const std::string& name) const { return dir_.File(name); }
  tstring TAt(const std::string& name) const { return T(At(name)); }
  TempDir dir_;
};

TEST_F(WinFilesTest, AReplaceLeavesTheNewBytesAndNoTemporary) {
  struct Case {
    const char* what;
    bool existing;
    std::size_t size;
  };
  const Case cases[] = {
      {"a new file", false, 1000},
      {"over an existing file", true, 1000},
      {"an empty file", true, 0},
      {"several write pieces", true, 200 * 1024 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Size and suffix make each name unique: out1000n.spr, out1000e.spr, out0e.spr and
    // out204803e.spr. The count at the end relies on this, because two cases sharing a name would
    // leave fewer entries than cases.
    const std::string name = std::string("out") + std::to_string(c.size) + (c.existing ? "e" : "n") + ".spr";
    // The old file has 5000 bytes, more than the 1000-byte and empty replacements, so a tail left
    // over from it would show in the comparison.
    if (c.existing) WriteBytes(At(name), Pattern(5000, 9));
    const Bytes data = Pattern(c.size, 3);
    EXPECT_EQ(WriteFileAtomic(TAt(name).c_str(), data), FileError::none);
    EXPECT_EQ(ReadBytes(At(name)), data);
  }
  // Four cases must leave exactly four entries; a temporary left behind by any write would raise
  // the count.
  EXPECT_EQ(Entries(dir_.path()).size(), std::size(cases));
}

TEST_F(WinFilesTest, AHeldFileIsNeitherOpenedNorReplacedUntilItIsLetGo) {
  const Bytes content = Pattern(300, 1);
  WriteBytes(At("held.eft"), content);
  // Starts at a value the test does not expect from Open, so the check for `none` below shows that
  // Open itself set it.
  FileError error{-1};
  InputFile held = InputFile::Open(TAt("held.eft").c_str(), &error);
  ASSERT_TRUE(held.IsOpen());
  ASSERT_EQ(error, FileError::none);

  // Another program's open (a plain CreateFile for reading) is refused too.
  HANDLE other = ::CreateFileW(Wide(At("held.eft")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // EXPECT lets the test go on after a failure, so a handle that was opened against expectation
  // has to be closed here, or it would disturb the later steps.
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);

  // Sharing is decided per handle and not per process, so a second open from this same process is
  // refused as well.
  InputFile refused = InputFile::Open(TAt("held.eft").c_str(), &error);
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_EQ(error, FileError::sharingViolation);
  EXPECT_EQ(WriteFileAtomic(TAt("held.eft").c_str(), Pattern(10, 1)), FileError::sharingViolation);
  // The refused replace must also leave no temporary beside the held file.
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"held.eft"});

  // A waiting open gets the file once the holder lets go within its time.
  std::thread release([&] {
    ::Sleep(100);
    // The thread closes `held` through a reference, so the main thread leaves that object alone
    // until the join. The 100 ms pause gives the open below time to start while the file is still
    // held.
    held.Close();
  });
  InputFile later = InputFile::Open(TAt("held.eft").c_str(), &error, 5000);
  // Joined before the ASSERT: a fatal failure returns from the test, and destroying a thread that
  // is still joinable ends the whole process.
  release.join();
  ASSERT_TRUE(later.IsOpen());
  std::uint64_t size = 0;
  ASSERT_TRUE(later.Size(size, &error));
  Bytes read(size);
  ASSERT_TRUE(later.ReadAll(read, size, &error));
  EXPECT_EQ(read, content);
}

TEST_F(WinFilesTest, TheCallersOwnHoldDoesNotRefuseItsReplace) {
  WriteBytes(At("c.spr"), Pattern(400, 2));
  FileError error{-1};
  InputFile held = InputFile::Open(TAt("c.spr").c_str(), &error);
  ASSERT_TRUE(held.IsOpen());
  FileInfo before;
  ASSERT_TRUE(held.Info(before));
  WriteOptions options;
  // Hands the writer the caller's own handle. Without it the same call on a held file ends in a
  // sharing violation, as the test before this one shows. `held` must stay alive until the write
  // returns.
  options.held = &held;
  const Bytes data = Pattern(123, 7);
  EXPECT_EQ(WriteFileAtomic(TAt("c.spr").c_str(), data, options), FileError::none);
  held.Close();
  EXPECT_EQ(ReadBytes(At("c.spr")), data);
  FileInfo after;
  ASSERT_EQ(PathInfo(TAt("c.spr").c_str(), true, after), FileError::none);
  // The state read through the handle before the write is compared with the state read through the
  // path after it. The size alone went from 400 to 123 bytes.
  EXPECT_FALSE(after.SameState(before));
  EXPECT_EQ(after.size, data.size());
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"c.spr"});
}

TEST_F(WinFilesTest, FailuresAreTheSystemsOwnCodes) {
  WriteBytes(At("ro.spr"), Pattern(10, 1));
  ASSERT_TRUE(::SetFileAttributesW(Wide(At("ro.spr")).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateDirectoryW(Wide(At("folder")).c_str(), nullptr));
  FileError error{-1};
  // Reading.
  for (const auto& [name, code] : {std::pair<std::string, int>{"missing.spr", ERROR_FILE_NOT_FOUND},
                                   {"nowhere/x.spr", ERROR_PATH_NOT_FOUND},
                                   {"folder", ERROR_ACCESS_DENIED}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(InputFile::Open(TAt(name).c_str(), &error).IsOpen());
    EXPECT_EQ(FileErrorCode(error), code);
  }
  // Writing: a read-only file, a folder in the way, a missing folder.
  for (const auto& [name, code] : {std::pair<std::string, int>{"ro.spr", ERROR_ACCESS_DENIED},
                                   {"folder", ERROR_ACCESS_DENIED},
                                   {"nowhere/x.spr", ERROR_PATH_NOT_FOUND}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FileErrorCode(WriteFileAtomic(TAt(name).c_str(), Pattern(5, 5)).error), code);
  }
  EXPECT_EQ(ReadBytes(At("ro.spr")), Pattern(10, 1));
  EXPECT_EQ(FileErrorCode(DeleteRegularFile(TAt("folder").c_str())), ERROR_ACCESS_DENIED);
  EXPECT_EQ(FileErrorCode(DeleteRegularFile(TAt("missing.spr").c_str())), ERROR_FILE_NOT_FOUND);
  // The three failed writes and the refused deletes must leave just the two entries made at the
  // start, with no temporary among them.
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"folder", "ro.spr"}));
}

// A device's name in any folder, with any extension, is the device to
// Windows: neither read nor written as a file, and nothing is left beside it.
TEST_F(WinFilesTest, DeviceNamesAreNoFilesToReadOrWrite) {
  // The spellings vary the case, the extension and a space before the dot, since none of these
  // stops Windows from seeing the device.
  for (const char* name :
       {"NUL.bmp", "nul", "COM1.bmp", "aux.gra", "CON.gra", "con", "PRN.bmp", "LPT1.spr", "CONOUT$", "nul .bmp"}) {
    SCOPED_TRACE(name);
    const FileResult written = WriteFileAtomic(TAt(name).c_str(), Pattern(5, 5));
    EXPECT_EQ(written.error, FileError::deviceName);
    EXPECT_EQ(FileErrorMessage(written, dir_.path()), "it is a device name (NUL, CON, COM1...), not a file");
    FileError error{-1};
    EXPECT_FALSE(InputFile::Open(TAt(name).c_str(), &error).IsOpen());
    EXPECT_EQ(error, FileError::deviceName);
  }
  // Names that only look alike are files.
  for (const char* name : {"NULL.bmp", "COM0.bmp", "a.NUL", "CONSOLE.gra"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(WriteFileAtomic(TAt(name).c_str(), Pattern(5, 5)).Ok());
    EXPECT_EQ(ReadBytes(At(name)), Pattern(5, 5));
  }
  // The exact set also shows that none of the device names in the first loop left an entry in the
  // folder.
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"NULL.bmp", "COM0.bmp", "a.NUL", "CONSOLE.gra"}));
}

TEST_F(WinFilesTest, AFailedStepKeepsTheOldFileAndRemovesTheTemporary) {
  const Bytes old = Pattern(3000, 4);
  for (const char* step : {"create", "write", "sync", "rename"}) {
    SCOPED_TRACE(step);
    // Each round starts from the same old bytes, so its result does not depend on the round
    // before.
    WriteBytes(At("t.gra"), old);
    // The hook is called with the name of the step about to run; any result but `none` makes that
    // step fail with that error. Here one step per round reports a full disk, and the write must
    // return that very error.
    SetFileFaultHookForTesting([&](const char* s, const std::string&) {
      return std::string(s) == step ? FileError::diskFull : FileError::none;
    });
    EXPECT_EQ(WriteFileAtomic(TAt("t.gra").c_str(), Pattern(100000, 1)), FileError::diskFull);
    SetFileFaultHookForTesting(nullptr);
    EXPECT_EQ(ReadBytes(At("t.gra")), old);
    EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"t.gra"});
  }
}

TEST_F(WinFilesTest, AWriteInPlaceGoesThroughAJournalAndAnUnfinishedOneIsPutBackByTheNextOpen) {
  const std::string local = At("local");
  // The journals are kept under LOCALAPPDATA, so the variable is pointed at a folder inside the
  // test's own directory. That keeps the user's real folder out of the test and lets `Entries`
  // count the journals.
  ASSERT_TRUE(::CreateDirectoryW(Wide(local).c_str(), nullptr));
  wchar_t saved[1024] = {};
  // Returns the length without the terminating null, or 0 if the variable is not set. The last
  // line uses this to choose between putting the value back and removing the variable.
  const DWORD had = ::GetEnvironmentVariableW(L"LOCALAPPDATA", saved, 1024);
  ::SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(local).c_str());
  const std::string journals = local + "/Vask";
  const Bytes old = Pattern(150000, 1), fresh = Pattern(200000, 2);
  // The folder takes no new file; `also` fails one more step.
  auto closed = [](const char* also) {
    // `also` is captured by value because the hook runs long after `closed` has returned. Refusing
    // "create" rules out the temporary file, which sends the write down the in-place path.
    SetFileFaultHookForTesting([also](const char* s, const std::string&) {
      if (std::string(s) == "create") return FileError::accessDenied;
      return also != nullptr && std::string(s) == also ? FileError::diskFull : FileError::none;
    });
  };
  WriteBytes(At("t.gra"), old);
  closed(nullptr);
  EXPECT_EQ(WriteFileAtomic(TAt("t.gra").c_str(), fresh), FileError::none);
  EXPECT_EQ(ReadBytes(At("t.gra")), fresh);
  EXPECT_EQ(Entries(journals), std::set<std::string>{});

  // No journal, no write.
  closed("journal");
  const FileResult refused = WriteFileAtomic(TAt("t.gra").c_str(), old);
  EXPECT_EQ(refused.error, FileError::cannotMake);
  EXPECT_EQ(refused.cause, FileCause::noJournal);
  EXPECT_EQ(ReadBytes(At("t.gra")), fresh);

  // A write that failed and could not put the old bytes back leaves its
  // journal, as one cut off does: the next open puts them back.
  int writes = 0;
  // The first "write" step passes and the second fails, so the failure comes with the write
  // already under way. "restore" fails too, so the old bytes cannot be put back at once and the
  // journal has to stay.
  SetFileFaultHookForTesting([&](const char* s, const std::string&) {
    const std::string step = s;
    if (step == "create") return FileError::accessDenied;
    if (step == "restore" || (step == "write" && ++writes == 2)) return FileError::diskFull;
    return FileError::none;
  });
  EXPECT_EQ(WriteFileAtomic(TAt("t.gra").c_str(), old), FileError::diskFull);
  SetFileFaultHookForTesting(nullptr);
  // Proves that the file really was left damaged; otherwise the restore below would have nothing
  // to show.
  EXPECT_NE(ReadBytes(At("t.gra")), fresh);
  EXPECT_EQ(Entries(journals).size(), 1u);
  std::vector<RollbackNotice> notices;
  SetRollbackNoticeHook([&](const RollbackNotice& n) { notices.push_back(n); });
  FileError error = FileError::general;
  {
    // Opening is what triggers the rollback. The inner scope then closes the handle, which shares
    // no reading, before the file is read back below.
    InputFile f = InputFile::Open(TAt("t.gra").c_str(), &error);
    EXPECT_TRUE(f.IsOpen()) << FileErrorCode(error);
  }
  SetRollbackNoticeHook(nullptr);
  EXPECT_EQ(ReadBytes(At("t.gra")), fresh);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].restored);
  // A journal is gone once it has been used, so a later open does not roll the file back again.
  EXPECT_EQ(Entries(journals), std::set<std::string>{});
  ::SetEnvironmentVariableW(L"LOCALAPPDATA", had > 0 && had < 1024 ? saved : nullptr);
}

TEST_F(WinFilesTest, AJapaneseNameIsTheSameNameOnDiskInBothBuilds) {
  const Bytes data = Pattern(77, 5);
  ASSERT_EQ(WriteFileAtomic(TAt(kJapaneseName).c_str(), data), FileError::none);
  // `Entries` lists through the wide API and converts to UTF-8 itself, so this checks the name on
  // disk independently of the build's own text type.
  EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{kJapaneseName});
  FileError error{-1};
  InputFile in = InputFile::Open(TAt(kJapaneseName).c_str(), &error);
  ASSERT_TRUE(in.IsOpen()) << FileErrorCode(error);
  Bytes read(data.size());
  ASSERT_TRUE(in.ReadAll(read, data.size(), &error));
  EXPECT_EQ(read, data);
}

TEST_F(WinFilesTest, TemporariesOfAGoneWriterGoAndAHeldOneStays) {
  // Process ids are multiples of four; 3 is never one.
  const std::string stale = ".a.spr.vask-3-abcdef.tmp";
  const std::string held = ".b.spr.vask-7-ghijkl.tmp";
  const std::string notOurs = ".c.spr.vask-x-abcdef.tmp";
  for (const std::string& n : {stale, held, notOurs}) WriteBytes(At(n), Pattern(4, 1));
  // Share mode 0 does not even share deletion, so the cleanup cannot remove this file while `h` is
  // open.
  HANDLE h = ::CreateFileW(Wide(At(held)).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Writing an unrelated file is enough to start the cleanup of the folder. `stale` goes; `held`
  // stays because it is open, and `notOurs` because it has a letter where the process id belongs.
  EXPECT_EQ(WriteFileAtomic(TAt("new.spr").c_str(), Pattern(8, 2)), FileError::none);
  ::CloseHandle(h);
  EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{held, notOurs, "new.spr"}));
}

TEST(WinPathText, NamesComeBackUnitForUnit) {
  tstring text;
  std::string native;
#if defined(VASK_CODEPAGE_BUILD)
  // A name with no CP932 form cannot be taken.
  EXPECT_FALSE(FromNativePath("\xF0\x9F\x98\x80.spr", text));
  ASSERT_TRUE(FromNativePath(kJapaneseName, text));
  EXPECT_EQ(text, T(kJapaneseName));
#else
  // Windows allows a lone surrogate in a name; it rides in its three bytes.
  ASSERT_TRUE(FromNativePath("a\xED\xB0\x80.spr", text));
  // The bytes ED B0 80 carry the bits 1101, 110000 and 000000, which together make the single unit
  // 0xDC00.
  EXPECT_EQ(text, (tstring{u'a', char16_t(0xDC00), u'.', u's', u'p', u'r'}));
  ASSERT_TRUE(ToNativePath(text.c_str(), native));
  EXPECT_EQ(native, "a\xED\xB0\x80.spr");
  // A pair written as two halves would come back as one character.
  EXPECT_FALSE(FromNativePath("\xED\xA0\xBD\xED\xB8\x80", text));
#endif
  // The byte FF never occurs in UTF-8, so both builds must refuse it.
  EXPECT_FALSE(FromNativePath("\xFF", text));
}

}  // namespace
}  // namespace vask
