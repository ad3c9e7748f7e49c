/*
 * Checks how a frame inside a loaded container is swapped for a freshly encoded one, and how the
 * result is written back to disk. The SpliceFrame tests work on a bare SpriteFile and take a
 * container built from scratch as the expected answer. The EditorTest tests go through the
 * editor's own steps: a container is opened from a temporary folder, an encoded frame is put in
 * place, ReplaceFrame asks and splices, and SaveContainer writes. Dialogs and boxes are played by
 * a ScriptedUi, whose queued answers must be set before the call that uses them and whose records
 * show what the user would have seen.
 */
#include "editor/replace.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/export.h"
#include "core/open.h"
#include "editor/resources.h"
#include "editor/open.h"
#include "core/render.h"
#include "editor/import.h"
#include "tests/editor/bmp_builder.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_ui.h"

namespace vask {
namespace {

// A container from raw frames, with reserved header bytes that must survive
// and optional bytes behind the last frame.
Bytes Container(const std::vector<Bytes>& frames, const Bytes& tail = {}) {
  // Each marked byte gets a value of its own (0xB6 to 0xBA at 6 to 10, 0xCF to 0xD2 at 15 to 18),
  // so a byte that is moved, cleared or rebuilt shows up in a comparison.
  Bytes b = testing::MakeSprContainerRaw(4, 3, frames);
  b[4] = 0xA4;
  for (std::size_t i = 6; i <= 10; ++i) b[i] = static_cast<std::uint8_t>(0xB0 + i);
  for (std::size_t i = 15; i <= 18; ++i) b[i] = static_cast<std::uint8_t>(0xC0 + i);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// Bytes counting up from `first` and wrapping after 0xFF: Filled(3, 0xFE) gives FE, FF, 00.
// Neighbouring bytes differ, so data moved by the wrong distance does not compare equal.
Bytes Filled(std::size_t n, std::uint8_t first) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// The loaded state of a container without going through a file.
void Load(SpriteFile& f, const Bytes& bytes) {
  // The buffer has its full capacity from the start, since a splice must grow the container
  // without reallocating. The 0xEE filler makes the bytes behind the container recognisable as not
  // belonging to it.
  f.bytes.assign(kContainerBufferSize, 0xEE);
  std::copy(bytes.begin(), bytes.end(), f.bytes.begin());
  f.length = static_cast<std::uint32_t>(bytes.size());
  // The index and the records below depend on the frame count found here, so the header has to
  // parse first.
  const HeaderResult h = ParseContainerHeader(SpriteKind::gra, f.Data(), kEditorFrameLimit);
  ASSERT_EQ(h.fault, ContainerFault::none);
  f.kind = SpriteKind::gra;
  f.frameCount = static_cast<std::uint8_t>(h.header.frameCount);
  f.width = h.header.width;
  f.height = h.header.height;
  ASSERT_EQ(BuildFrameIndex(SpriteKind::gra, f.Data(), f.frameCount, f.frameIndex), ContainerFault::none);
  // The records point into f.bytes, so the vector must not be reallocated or replaced after this.
  BuildFrameRecords(f.bytes.data(), f.frameIndex, f.frameCount, f.frameRecords);
}

// One splice: the container's frames and trailing bytes, the zero-based frame to replace, and the
// bytes that take its place.
struct SpliceCase {
  const char* name;
  std::vector<Bytes> frames;
  Bytes tail;
  int frame;
  Bytes replacement;
};

// Splices each case in place and compares it with a container built directly from the new list of
// frames, which covers the header, the offsets, the frame data and the tail together.
TEST(SpliceFrame, MatchesAContainerBuiltWithTheNewFrame) {
  const Bytes f0 = Filled(10, 0x10), f1 = Filled(14, 0x40), f2 = Filled(8, 0x80);
  const Bytes tail{'T', 'A', 'I', 'L', '!'};
  // The cases cover equal, longer and shorter replacements at the first, a middle and the last
  // frame, since each moves a different stretch of data. Growing frame 0 from 10 to 30 bytes, for
  // example, moves f1 and f2 up by 20 bytes, or 10 words.
  const SpliceCase cases[] = {
      {"same length", {f0, f1, f2}, {}, 1, Filled(14, 0x60)},
      {"last frame", {f0, f1, f2}, {}, 2, Filled(18, 0x90)},
      {"frame 0 of three grown by 10 words", {f0, f1, f2}, {}, 0, Filled(30, 0x20)},
      {"all-transparent frame, shorter", {f0, f1, f2}, {}, 1, Bytes(6, 0)},
      {"to an empty frame", {f0, f1, f2}, {}, 0, {}},
      {"from an empty frame", {f0, {}, f2}, {}, 1, Filled(12, 0x30)},
      {"grown, with bytes behind the last frame", {f0, f1, f2}, tail, 0, Filled(24, 0x20)},
      {"shrunk, with bytes behind the last frame", {f0, f1, f2}, tail, 1, Bytes(6, 0)},
      {"last frame, with bytes behind it", {f0, f1, f2}, tail, 2, Filled(2, 0x99)},
      {"single frame", {f1}, {}, 0, Filled(20, 0x70)},
  };
  for (const SpliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SpriteFile f;
    Load(f, Container(c.frames, c.tail));
    // Taken before the splice, to show afterwards that the data still lives at the same address.
    const std::uint8_t* const buffer = f.bytes.data();
    ASSERT_EQ(SpliceFrame(f, c.frame, c.replacement), SpliceResult::done);

    std::vector<Bytes> frames = c.frames;
    frames[static_cast<std::size_t>(c.frame)] = c.replacement;
    const Bytes expected = Container(frames, c.tail);
    ASSERT_EQ(f.length, expected.size());
    // Compares just the container's own length; what lies behind it in the buffer is left open.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), f.bytes.begin()));
    EXPECT_EQ(f.bytes.data(), buffer);  // in place
    EXPECT_TRUE(CheckFrameRecords(f.bytes.data(), f.frameRecords, f.frameCount));
    // The table is the one a fresh load of the result would build.
    SpriteFile fresh;
    Load(fresh, expected);
    // The table has one entry more than there are frames, marking the end of the last one. Its
    // offset and start are compared too, but word count and end entry only for real frames.
    for (int i = 0; i <= f.frameCount; ++i) {
      EXPECT_EQ(f.frameRecords[i].offset, fresh.frameRecords[i].offset) << i;
      // The two containers sit in different buffers, so the pointers are compared as distances
      // from their own buffer's start.
      EXPECT_EQ(f.frameRecords[i].start - f.bytes.data(), fresh.frameRecords[i].start - fresh.bytes.data()) << i;
      if (i < f.frameCount) {
        EXPECT_EQ(f.frameRecords[i].wordCount, fresh.frameRecords[i].wordCount) << i;
        EXPECT_EQ(f.frameRecords[i].endEntry, fresh.frameRecords[i].endEntry) << i;
      }
    }
  }
}

// The limit is tested from both sides: one word too many is refused with nothing changed, and a
// replacement that keeps the length exactly at the limit goes through.
TEST(SpliceFrame, GrowingPastTwoMebibytesIsRefused) {
  // One frame and one byte behind it: exactly 2,097,152 bytes.
  const std::size_t words = (2097152 - 23 - 1) / 2;
  SpriteFile f;
  Load(f, Container({Filled(2 * words, 1)}, {0x5A}));
  ASSERT_EQ(f.length, 2097152u);
  // Copies the whole buffer, not just the container's length, so a write beyond the end would be
  // noticed as well.
  const Bytes before(f.bytes.begin(), f.bytes.end());
  const FrameRecordTable records = f.frameRecords;

  // One word more than the frame holds now would make 2,097,154 bytes.
  EXPECT_EQ(SpliceFrame(f, 0, Filled(2 * words + 2, 3)), SpliceResult::tooLong);
  EXPECT_EQ(f.length, 2097152u);
  EXPECT_TRUE(f.bytes == before);
  // Index 1 is the entry that marks the end of the single frame.
  for (int i = 0; i <= 1; ++i) EXPECT_EQ(f.frameRecords[i].offset, records[i].offset);
  EXPECT_EQ(f.frameRecords[0].wordCount, records[0].wordCount);

  EXPECT_EQ(SpliceFrame(f, 0, Filled(2 * words, 7)), SpliceResult::done);  // same length still fits
  // The last byte of the container is the one behind the frame, and it must keep its place and
  // value.
  EXPECT_EQ(f.bytes[2097151], 0x5A);
  // With one frame, index 1 has an entry in the table but is no frame, so it is refused just like
  // -1.
  EXPECT_EQ(SpliceFrame(f, 1, {}), SpliceResult::badFrame);
  EXPECT_EQ(SpliceFrame(f, -1, {}), SpliceResult::badFrame);
}

// The editor with a container opened through the real open.
class EditorTest : public ::testing::Test {
 protected:
  // The version text has to be filled in here because the window title checked after a save ends
  // with it.
  void SetUp() override {
    s.Create();
    CopyText(s.versionText, kVersionCapacity, TX("version 0.04[俺専ver]"));
  }
  // Callers wrap it in ASSERT_NO_FATAL_FAILURE: nothing after a failed open means anything.
  void Open(const Bytes& bytes, const std::string& name = "left.gra") {
    // The open runs against a ScriptedUi of its own, so its dialog and title do not count in `ui`,
    // where the tests expect to find only what their own steps caused.
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    ScriptedUi setup;
    setup.QueueFile(T(path));
    OpenContainer(s, setup, SpriteKind::gra);
    ASSERT_TRUE(s.file.Loaded());
  }
  // Puts a frame where an import would leave its result, without a bitmap. The word count is in
  // 16-bit words and the end in bytes: 8 bytes give 4 and 8.
  void Encoded(const Bytes& frame) {
    std::copy(frame.begin(), frame.end(), s.encoded.runs.begin());
    s.encoded.wordCount = static_cast<std::int32_t>(frame.size() / 2);
    s.encoded.end = frame.size();
  }
  // The container as it stands in memory, without the unused rest of the buffer.
  Bytes Held() const { return Bytes(s.file.bytes.begin(), s.file.bytes.begin() + s.file.length); }

  TempDir dir;
  EditorState s;
  ScriptedUi ui;
};

// Covers the question's text, a refusal that changes nothing, and two replacements from the same
// encoded frame.
TEST_F(EditorTest, ReplaceAsksWithTheFrameOneBased) {
  std::vector<Bytes> frames(12, Bytes{0, 0, 0, 0, 0, 0});
  ASSERT_NO_FATAL_FAILURE(Open(Container(frames)));
  // At 8 bytes this is longer than the 6-byte frames, so a replacement also has to move the frames
  // behind it.
  Encoded({1, 0, 2, 0, 1, 0, 0xFF, 0xFF});
  const Bytes before = Held();

  ui.QueueButton(kIdCancel);
  ReplaceFrame(s, ui);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(
      ui.LastBox().text,
      tstring(TX("左の画像(1/12)を右の画像で置き換えます。\nよろしいですか？\n\n"
                 "do you replace left gra(1/12)frame with right bmp?\n(this will NOT cause hard disk file change)")));
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("画像置換")));
  EXPECT_EQ(ui.LastBox().flags, 33u);
  EXPECT_EQ(Held(), before);
  // No entry at all means the Save item was not touched, neither enabled nor grayed.
  EXPECT_EQ(ui.menuEnabled.count(kEditorCmdSaveAsGra), 0u);

  // The view counts frames from 0 and the question from 1, so 5 must appear as 6/12.
  s.view.currentFrame = 5;
  ui.QueueButton(kIdOk);
  ReplaceFrame(s, ui);
  EXPECT_NE(ui.LastBox().text.find(TX("(6/12)")), tstring::npos);
  frames[5] = {1, 0, 2, 0, 1, 0, 0xFF, 0xFF};
  EXPECT_EQ(Held(), Container(frames));
  EXPECT_TRUE(ui.MenuEnabled(kEditorCmdSaveAsGra));
  // The encoded frame is only read: it can go into another frame too.
  s.view.currentFrame = 11;
  // No button is queued this time; the scripted box then answers OK.
  ReplaceFrame(s, ui);
  frames[11] = frames[5];
  EXPECT_EQ(Held(), Container(frames));
}

TEST_F(EditorTest, ReplacementPastTwoMebibytesIsRefusedWithABox) {
  // The single frame has 23 bytes in front of it and one behind: 23 + 2 * 1,048,564 + 1 =
  // 2,097,152.
  const std::size_t words = (2097152 - 23 - 1) / 2;
  ASSERT_NO_FATAL_FAILURE(Open(Container({Filled(2 * words, 1)}, {0x5A})));
  ASSERT_EQ(s.file.length, 2097152u);
  Encoded(Filled(2 * words + 2, 9));
  const Bytes before = Held();
  ReplaceFrame(s, ui);  // OK to the question
  // The question comes first and the refusal second, since the length is found to be too great
  // only after the user agreed.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("ｺﾞﾙｧ")));
  EXPECT_EQ(ui.LastBox().flags, 16u);
  EXPECT_EQ(Held(), before);
  EXPECT_TRUE(CheckFrameRecords(s.file.bytes.data(), s.file.frameRecords, s.file.frameCount));
  // A refused replacement leaves nothing new to save, so the menu item stays untouched.
  EXPECT_EQ(ui.menuEnabled.count(kEditorCmdSaveAsGra), 0u);
}

TEST_F(EditorTest, SaveWritesTheContainerAndTakesTheNewName) {
  ASSERT_NO_FATAL_FAILURE(Open(Container({Filled(10, 0x10), Filled(6, 0x20)})));
  Encoded(Filled(16, 0x30));
  ReplaceFrame(s, ui);
  const Bytes held = Held();

  const std::string saved = dir.File("saved");  // typed without extension
  ui.QueueFile(T(saved));
  SaveContainer(s, ui);
  ASSERT_EQ(ui.fileDialogs.size(), 1u);
  const testing::FileDialogRecord& d = ui.fileDialogs[0];
  EXPECT_TRUE(d.save);
  // The dialog starts from the bare file name, without its folder.
  EXPECT_EQ(d.startName, tstring(TX("left.gra")));
  EXPECT_EQ(d.title, tstring(TX("左の画像を保存 save as gra")));
  ASSERT_EQ(d.filters.size(), 2u);
  EXPECT_EQ(d.filters[0], std::make_pair(tstring(TX("graファイル(*.gra)")), tstring(TX("*.gra"))));
  EXPECT_EQ(d.filters[1], std::make_pair(tstring(TX("sprファイル(*.spr)")), tstring(TX("*.spr"))));
  EXPECT_EQ(d.defaultExtension, tstring(TX("gra")));
  EXPECT_TRUE(d.overwritePrompt);
  EXPECT_EQ(d.capacity, 1024u);

  EXPECT_EQ(ReadBytes(saved + ".gra"), held);
  const tstring path = T(saved + ".gra");
  EXPECT_EQ(tstring(s.file.containerPath), path);
  // Both positions are indexes into the path in the build's own characters, which is why the
  // lengths are taken after T(). For "/t/saved.gra" the name starts at 3, behind the separator,
  // and the extension at 9, behind the dot.
  EXPECT_EQ(s.file.fileNamePosition, static_cast<int>(T(dir.path()).size() + 1));
  EXPECT_EQ(s.file.extensionPosition, static_cast<int>(path.size() - 3));
  EXPECT_EQ(tstring(s.dialogPath), path);
  EXPECT_EQ(ui.Title(), path + TX(" - Vaskmend version 0.04[俺専ver]"));
  EXPECT_TRUE(ui.boxes.size() == 1u);  // only the question
  EXPECT_EQ(Held(), held);
  EXPECT_TRUE(ui.MenuEnabled(kEditorCmdSaveAsGra));

  // The next Save starts from the new name.
  ui.QueueFile(std::nullopt);
  // Even a cancelled dialog records the name it was offered.
  SaveContainer(s, ui);
  EXPECT_EQ(ui.fileDialogs.back().startName, tstring(TX("saved.gra")));
}

TEST_F(EditorTest, FailedOrCancelledSaveChangesNothing) {
  const std::string left = dir.File("left.gra");
  ASSERT_NO_FATAL_FAILURE(Open(Container({Filled(10, 0x10)})));
  const tstring leftPath = T(left);
  // Everything a successful save would update: the path, the dialog's path, the position of the
  // name and the window title. The title list is empty to begin with because the open used another
  // ScriptedUi.
  auto unchanged = [&] {
    EXPECT_EQ(tstring(s.file.containerPath), leftPath);
    EXPECT_EQ(tstring(s.dialogPath), leftPath);
    EXPECT_EQ(s.file.fileNamePosition, static_cast<int>(T(dir.path()).size() + 1));
    EXPECT_TRUE(ui.titles.empty());
  };

  // Cancelled: no file, no box.
  ui.QueueFile(std::nullopt);
  SaveContainer(s, ui);
  EXPECT_TRUE(ui.boxes.empty());
  unchanged();

  // A read-only target: the access-denied box, and the file as it was.
  const std::string locked = dir.File("locked.gra");
  const Bytes old{1, 2, 3};
  WriteBytes(locked, old);
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  ui.QueueFile(T(locked));
  SaveContainer(s, ui);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("ファイル書き込みエラー")));
  EXPECT_EQ(ui.LastBox().flags, 48u);
  EXPECT_EQ(ui.LastBox().text,
            tstring(TX("ファイルに書き込めませんでした。\n「読み取り専用」属性がついていないか確認してください。")));
  EXPECT_EQ(ReadBytes(locked), old);
  unchanged();

  // A path containerPath cannot hold is refused before anything is written.
  const std::string longName = dir.File(std::string(300 - dir.path().size(), 'n') + ".gra");
  // The folder's length cancels out: folder, separator, 300 minus the folder's length, and ".gra"
  // come to 305 characters. That fits the dialog's 1024 but not the container's path.
  ui.QueueFile(T(longName));
  SaveContainer(s, ui);
  // One box is left over from the read-only target, so this refusal is the second.
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("ｺﾞﾙｧ")));
  EXPECT_EQ(ui.LastBox().flags, 16u);
  EXPECT_FALSE(testing::FileExists(longName));
  unchanged();
}

#if defined(_WIN32)

// Windows keeps times in steps of 100 nanoseconds.
constexpr long kTimeStep = 100;

// Takes the time as a distance from the file clock's own epoch, just as ModifiedOf returns it. The
// pair fits together, but the values are not meant as calendar times.
void SetModified(const std::string& path, const struct timespec& when) {
  const std::chrono::nanoseconds since(static_cast<long long>(when.tv_sec) * 1000000000 + when.tv_nsec);
  std::error_code ec;
  std::filesystem::last_write_time(
      path,
      std::filesystem::file_time_type(std::chrono::duration_cast<std::filesystem::file_time_type::duration>(since)),
      ec);
  ASSERT_FALSE(ec) << ec.message();
}

struct timespec ModifiedOf(const std::string& path) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(path, ec);
  EXPECT_FALSE(ec) << ec.message();
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  struct timespec out {};
  out.tv_sec = static_cast<time_t>(ns / 1000000000);
  out.tv_nsec = static_cast<long>(ns % 1000000000);
  // Division rounds toward zero, so a time before the epoch leaves a negative remainder. For -1.5
  // seconds, -1 and -500,000,000 become -2 and 500,000,000, which is the same instant with the
  // nanoseconds in range.
  if (out.tv_nsec < 0) {
    out.tv_nsec += 1000000000;
    --out.tv_sec;
  }
  return out;
}

// Writes `b` over the start of the file, or appends its last byte, without
// making a new file.
void WriteOver(const std::string& path, const Bytes& b, bool appendLast) {
  // Neither mode empties the file, as "wb" would; "r+b" also fails if the file does not exist.
  std::FILE* f = std::fopen(path.c_str(), appendLast ? "ab" : "r+b");
  ASSERT_NE(f, nullptr);
  if (appendLast)
    ASSERT_EQ(std::fwrite(b.data() + b.size() - 1, 1, 1, f), 1u);
  else
    ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
  // Closing flushes the buffered bytes, so the write cannot alter the modification time after a
  // caller has set it.
  std::fclose(f);
}

#else

// utimensat and st_mtim count in nanoseconds, so the smallest step is one.
constexpr long kTimeStep = 1;

// Sets a file's modification time to the given seconds and nanoseconds.
void SetModified(const std::string& path, const struct timespec& when) {
  // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
  // modification time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, when};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct timespec ModifiedOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

// Writes `b` over the start of the file, or appends its last byte, without
// making a new file.
void WriteOver(const std::string& path, const Bytes& b, bool appendLast) {
  // Without O_TRUNC and O_CREAT the same file keeps its identity and its remaining content, and a
  // missing one is an error.
  const int fd = open(path.c_str(), appendLast ? O_WRONLY | O_APPEND : O_WRONLY);
  ASSERT_GE(fd, 0);
  if (appendLast)
    ASSERT_EQ(write(fd, b.data() + b.size() - 1, 1), 1);
  else
    ASSERT_EQ(pwrite(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
  close(fd);
}

#endif

// Another program changes the file the container came from; saving onto it
// must not overwrite that change without asking.
TEST_F(EditorTest, SavingOntoAFileChangedOnDiskAsksFirst) {
  struct Change {
    const char* name;
    std::function<void(const std::string& path)> apply;
  };
  const Bytes other{7, 7, 7};
  // Each change hides from a simpler check: the first keeps the size, the second keeps the time,
  // and the third keeps both, so only the identity or the content of the file can give it away.
  const Change changes[] = {
      {"rewritten in place, same size, one time step (a nanosecond on Linux) later",
       [](const std::string& path) {
         // Read before the write, which would set the time to now.
         struct timespec was = ModifiedOf(path);
         Bytes b = ReadBytes(path);
         b.back() ^= 1;
         WriteOver(path, b, false);
         // The wrap does not carry into the seconds: from 999,999,999 a step of 1 leads to 0,
         // almost a second earlier. That is enough, because the time only has to differ.
         was.tv_nsec = (was.tv_nsec + kTimeStep) % 1000000000;
         SetModified(path, was);
       }},
      {"grown, with its time put back",
       [](const std::string& path) {
         const struct timespec was = ModifiedOf(path);
         Bytes b = ReadBytes(path);
         b.push_back(0);
         WriteOver(path, b, true);
         SetModified(path, was);
       }},
      {"replaced by another file of the same size and time",
       [](const std::string& path) {
         const struct timespec was = ModifiedOf(path);
         Bytes b = ReadBytes(path);
         b.back() ^= 1;
         WriteBytes(path + ".new", b);
         // The time is set before the rename, which carries it along to the final name.
         SetModified(path + ".new", was);
         std::error_code ec;
         std::filesystem::rename(path + ".new", path, ec);
         ASSERT_FALSE(ec) << ec.message();
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so state and script start afresh; otherwise boxes from the
    // previous case would be counted in this one.
    s = EditorState();
    s.Create();
    ui = ScriptedUi();
    const std::string path = dir.File("left.gra");
    ASSERT_NO_FATAL_FAILURE(Open(Container({Filled(10, 0x10), Filled(6, 0x20)})));
    Encoded(Filled(16, 0x30));
    ReplaceFrame(s, ui);
    const Bytes held = Held();
    // The change must come after the open, which is the moment the file on disk is compared with.
    c.apply(path);
    const Bytes theirs = ReadBytes(path);
    ASSERT_NE(theirs, held);

    // No: nothing is written and nothing changes.
    ui.QueueFile(T(path));
    ui.QueueButton(kIdNo);
    EXPECT_FALSE(SaveContainer(s, ui));
    // The replacement's own question was the first box.
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.LastBox().text,
              T(path) + TX(" は\n開いた後で他のプログラムによって変更されています。\n上書きしますか？\n\n"
                           "the file has changed on disk since it was opened.\noverwrite it?"));
    EXPECT_EQ(ui.LastBox().caption, tstring(TX("上書き確認")));
    EXPECT_EQ(ui.LastBox().flags, 36u);
    EXPECT_EQ(ReadBytes(path), theirs);
    EXPECT_TRUE(ui.titles.empty());
    // Declining must not mark the work as saved, or the replacement could be lost without a
    // warning later.
    EXPECT_TRUE(s.unsavedReplacements);

    // Yes: overwritten; saving onto it again then asks nothing, since the
    // file is now the one this program wrote.
    ui.QueueFile(T(path));
    ui.QueueButton(kIdYes);
    EXPECT_TRUE(SaveContainer(s, ui));
    EXPECT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ReadBytes(path), held);
    // No button is queued for this save, and the box count must stay at three.
    ui.QueueFile(T(path));
    EXPECT_TRUE(SaveContainer(s, ui));
    EXPECT_EQ(ui.boxes.size(), 3u);
    EXPECT_TRUE(ui.QueuesEmpty());
  }
}

// The counterpart of the test above: the question must not appear when there is no foreign change
// that the save would destroy.
TEST_F(EditorTest, SavingOntoAnUnchangedFileOrElsewhereAsksNothing) {
  const std::string path = dir.File("left.gra");
  ASSERT_NO_FATAL_FAILURE(Open(Container({Filled(10, 0x10)})));
  Encoded(Filled(12, 0x30));
  ReplaceFrame(s, ui);
  ui.QueueFile(T(path));
  EXPECT_TRUE(SaveContainer(s, ui));
  EXPECT_EQ(ui.boxes.size(), 1u);  // only the replacement's question
  EXPECT_EQ(ReadBytes(path), Held());

  // The file changes, but the save goes to another name.
  WriteBytes(path, {1, 2, 3});
  const std::string other = dir.File("other.gra");
  ui.QueueFile(T(other));
  // The changed file is not the target here, so its state does not matter, and its three bytes
  // must survive.
  EXPECT_TRUE(SaveContainer(s, ui));
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ReadBytes(other), Held());
  EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));

  // A file that is gone has no change to lose.
  ASSERT_EQ(unlink(other.c_str()), 0);
  // The previous save made other.gra the container's own file, so this is a save onto the current
  // name with nothing there.
  ui.QueueFile(T(other));
  EXPECT_TRUE(SaveContainer(s, ui));
  EXPECT_EQ(ui.boxes.size(), 1u);
}

// Nothing has been opened, so the save must return before it asks for a name.
TEST_F(EditorTest, SaveWithoutALeftCanvasShowsNoDialog) {
  SaveContainer(s, ui);
  EXPECT_TRUE(ui.fileDialogs.empty());
}

// Render, export, import with the background as the key, replace, save,
// reopen: the frame looks the same.
TEST_F(EditorTest, RoundTripThroughBmp) {
  // Each run is a column, a row and its pixels. The gaps between runs, such as column 2 of row 0,
  // are what the trip through a bitmap could lose.
  const testing::Frame frame{{0, 0, {0xF800, 0x07E0}}, {3, 0, {0x001F}}, {1, 2, {0xFFFF, 0x8410, 0x1234, 0x4321}}};
  const testing::Frame other{{2, 1, {0xABCD}}};
  const Bytes original = testing::MakeSprContainer(5, 3, {other, frame, other});
  ASSERT_NO_FATAL_FAILURE(Open(original));
  s.view.currentFrame = 1;
  RenderLeftPane(s, ui, 0);
  // A copy of the 54 header bytes and the pixels, so that drawing into the canvas later cannot
  // change what is compared at the end.
  const Bytes shown(s.panes[0].canvas.begin(), s.panes[0].canvas.begin() + 54 + s.left.imageBytes);

  const std::string bmp = dir.File("frame.bmp");
  ASSERT_EQ(WriteCanvasBmp(s.panes[0], T(bmp).c_str()), FileError::none);
  // The gaps were exported in the background colour 0x20, 0x20, 0x20. Naming it as the transparent
  // colour turns them back into gaps on import.
  s.transparent = {true, 0x20, 0x20, 0x20};
  ui.QueueFile(T(bmp));
  ImportBitmap(s, ui);
  ASSERT_TRUE(s.panes[1].HasCanvas());
  EXPECT_EQ(ui.LastBox().caption, tstring(TX("無描画領域あり")));
  ReplaceFrame(s, ui);
  const std::string saved = dir.File("out.gra");
  ui.QueueFile(T(saved));
  SaveContainer(s, ui);
  ASSERT_TRUE(testing::FileExists(saved));

  // A second editor state sees only the saved file, so nothing left in the first one can make the
  // comparison succeed.
  EditorState again;
  again.Create();
  ScriptedUi setup;
  setup.QueueFile(T(saved));
  OpenContainer(again, setup, SpriteKind::gra);
  ASSERT_EQ(again.file.frameCount, 3);
  again.view.currentFrame = 1;
  RenderLeftPane(again, setup, 0);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), again.panes[0].canvas.begin()));
  // The frames around it are untouched.
  EXPECT_TRUE(std::equal(EditorFrameBytes(again, 0).begin(), EditorFrameBytes(again, 0).end(),
                         testing::EncodeRuns(other).begin()));
  // Only the size is compared for the last frame; the bytes are compared for the first.
  EXPECT_EQ(EditorFrameBytes(again, 2).size(), testing::EncodeRuns(other).size());
}

}  // namespace
}  // namespace vask
