// Rollback journals: how a write in place stays recoverable when the folder
// takes no new file. Before the first byte of the target changes, its old
// bytes go to a journal in the user's cache folder and are flushed; the
// journal goes once the new bytes are flushed. A journal found later (its
// writer killed, the machine stopped) means the write did not finish: the
// next open or write of that file puts the old bytes back.
//
// A journal is named by the target's device and file number and holds
//   0   "VASKJRN1"
//   8   where the old bytes start (a multiple of 4096)
//   16  device, 24 file number, 32 the old size
//   40  the length of the target's full path, 48 a check of all the above
//       and the path, 56 the path
// then the old bytes at their own offsets from the start given, with the
// target's holes left as holes. The header is written and flushed only
// after the old bytes are: a journal without a valid header is one whose
// write never began, and is thrown away.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"

namespace vask {

namespace {

struct NoticeSlot {
  std::mutex mutex;
  std::shared_ptr<const RollbackNoticeHook> hook;
};

NoticeSlot& Notices() {
  static NoticeSlot slot;
  return slot;
}

void Say(const RollbackNotice& notice) {
  std::shared_ptr<const RollbackNoticeHook> hook;
  {
    std::lock_guard<std::mutex> lock(Notices().mutex);
    hook = Notices().hook;
  }
  if (hook) {
    (*hook)(notice);
    return;
  }
  std::fprintf(stderr, "vask: %s\n", RollbackNoticeText(notice).c_str());
}

}  // namespace

std::string RollbackNoticeText(const RollbackNotice& notice) {
  if (notice.restored) return notice.path + ": an earlier write of this file did not finish; its old bytes are back";
  return notice.path +
         ": an earlier write of this file did not finish, and its old bytes cannot be put back now; they are kept "
         "in " +
         notice.journal;
}

void SetRollbackNoticeHook(RollbackNoticeHook hook) {
  std::shared_ptr<const RollbackNoticeHook> next;
  if (hook) next = std::make_shared<const RollbackNoticeHook>(std::move(hook));
  std::lock_guard<std::mutex> lock(Notices().mutex);
  Notices().hook = std::move(next);
}

namespace files_detail {

namespace {

constexpr char kMagic[8] = {'V', 'A', 'S', 'K', 'J', 'R', 'N', '1'};
constexpr std::size_t kFixed = 56;
constexpr std::uint64_t kDataAlign = 4096;
// The old bytes move in pieces of this size: memory stays flat whatever the
// size of the file.
constexpr std::size_t kPiece = 64 * 1024;
// A path longer than this is no path of this machine.
constexpr std::uint64_t kLongestPath = 64 * 1024;

struct Header {
  std::uint64_t dataOffset = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::string path;  // NativeOf the target's full path
};

void Put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// FNV-1a: enough to tell a header that was written whole from one that was not.
std::uint64_t Check(const std::uint8_t* p, std::size_t n, std::uint64_t h = 0xCBF29CE484222325ull) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

std::vector<std::uint8_t> HeaderBytes(const Header& h) {
  std::vector<std::uint8_t> b(kFixed + h.path.size(), 0);
  std::copy(std::begin(kMagic), std::end(kMagic), b.begin());
  Put64(b, 8, h.dataOffset);
  Put64(b, 16, h.device);
  Put64(b, 24, h.inode);
  Put64(b, 32, h.size);
  Put64(b, 40, h.path.size());
  std::copy(h.path.begin(), h.path.end(), b.begin() + kFixed);
  Put64(b, 48, Check(b.data() + kFixed, h.path.size(), Check(b.data(), 48)));
  return b;
}

bool ReadHeader(NativeFile f, Header& h) {
  std::array<std::uint8_t, kFixed> fixed{};
  if (ReadAt(f, 0, fixed) != FileError::none) return false;
  if (!std::equal(std::begin(kMagic), std::end(kMagic), fixed.begin())) return false;
  h.dataOffset = Get64(&fixed[8]);
  h.device = Get64(&fixed[16]);
  h.inode = Get64(&fixed[24]);
  h.size = Get64(&fixed[32]);
  const std::uint64_t pathBytes = Get64(&fixed[40]);
  if (pathBytes > kLongestPath || h.dataOffset < kFixed + pathBytes || h.dataOffset % kDataAlign != 0) return false;
  std::vector<std::uint8_t> path(static_cast<std::size_t>(pathBytes));
  if (ReadAt(f, kFixed, path) != FileError::none) return false;
  if (Get64(&fixed[48]) != Check(path.data(), path.size(), Check(fixed.data(), 48))) return false;
  h.path.assign(path.begin(), path.end());
  return true;
}

SysPath JournalName(const FileInfo& identity) {
  char name[64];
  std::snprintf(name, sizeof name, "%016llx-%016llx.journal", static_cast<unsigned long long>(identity.device),
                static_cast<unsigned long long>(identity.inode));
  return SysOf(name);
}

// Copies the data of `from` in [begin, end) to `to`, `shift` bytes further
// on (or back), one piece at a time; holes stay holes.
FileError CopyData(NativeFile from, NativeFile to, std::uint64_t begin, std::uint64_t end, std::int64_t shift,
                   const char* step, const std::string& native) {
  std::vector<std::uint8_t> piece(kPiece);
  std::uint64_t at = begin;
  while (at < end) {
    std::uint64_t start = 0, stop = 0;
    NextData(from, at, end, start, stop);
    if (start >= end) break;
    for (std::uint64_t p = start; p < stop;) {
      if (const FileError injected = Fault(step, native); injected != FileError::none) return injected;
      const std::span<std::uint8_t> part(piece.data(),
                                         static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, stop - p)));
      if (const FileError code = ReadAt(from, p, part); code != FileError::none) return code;
      const std::uint64_t target = static_cast<std::uint64_t>(static_cast<std::int64_t>(p) + shift);
      if (const FileError code = WriteAt(to, target, part); code != FileError::none) return code;
      p += part.size();
    }
    at = stop;
  }
  return FileError::none;
}

// The journal's old bytes back into `target`, whatever is there now: the
// file is emptied first, so holes come back as holes, and flushed after.
FileError Restore(NativeFile target, NativeFile journal, std::uint64_t dataOffset, std::uint64_t size,
                  const std::string& native) {
  if (const FileError code = SetEnd(target, 0); code != FileError::none) return code;
  if (const FileError code = SetEnd(target, size); code != FileError::none) return code;
  if (const FileError code = CopyData(journal, target, dataOffset, dataOffset + size,
                                      -static_cast<std::int64_t>(dataOffset), "restore", native);
      code != FileError::none)
    return code;
  return Flush(target);
}

// A journal's header is spoilt before it goes, so that a removal that does
// not last (a power cut before the folder is flushed) brings back no
// journal that would undo a finished write.
void Drop(const SysPath& path, NativeFile f) {
  const std::array<std::uint8_t, sizeof kMagic> none{};
  (void)WriteAt(f, 0, none);
  RemoveJournal(path, f);
  SyncFolder(ParentOf(path));
}

}  // namespace

bool MayHaveJournal(const FileInfo& identity) {
  SysPath folder;
  if (JournalFolder(folder, false) != FileError::none) return false;
  return Exists(JoinPath(folder, JournalName(identity)));
}

std::string JournalFolderText() {
  SysPath folder;
  (void)JournalFolder(folder, false);  // named also when it cannot be used
  return folder.empty() ? "the user's cache folder" : NativeOf(folder);
}

FileResult BeginJournal(WriteState& w, NativeFile f, const FileInfo& identity, std::uint64_t size) {
  const FileResult refused{FileError::cannotMake, FileCause::noJournal};
  SysPath folder;
  if (JournalFolder(folder, true) != FileError::none) return refused;
  const SysPath path = JoinPath(folder, JournalName(identity));
  OwnedFile j;
  if (const FileError code = CreateJournal(path, j); code != FileError::none)
    return code == FileError::sharingViolation ? FileResult{code} : refused;
  Header h;
  h.device = identity.device;
  h.inode = identity.inode;
  h.size = size;
  h.path = NativeOf(AbsolutePath(w.target));
  h.dataOffset = (kFixed + h.path.size() + kDataAlign - 1) / kDataAlign * kDataAlign;
  const std::vector<std::uint8_t> header = HeaderBytes(h);
  FileError code = SetEnd(j.Get(), 0);
  if (code == FileError::none)
    code = CopyData(f, j.Get(), 0, size, static_cast<std::int64_t>(h.dataOffset), "journal", w.native);
  if (code == FileError::none) code = SetEnd(j.Get(), h.dataOffset + size);
  if (code == FileError::none) code = Flush(j.Get());
  if (code == FileError::none) code = WriteAt(j.Get(), 0, header);
  if (code == FileError::none) code = Flush(j.Get());
  if (code != FileError::none) {
    Drop(path, j.Get());
    return refused;
  }
  SyncFolder(folder);
  w.journal.Reset(j.Release());
  w.journalPath = path;
  w.oldSize = size;
  w.journalData = h.dataOffset;
  return {};
}

void EndJournal(WriteState& w, bool written) {
  if (!w.journal.Valid()) return;
  if (written || Restore(w.temp.Get(), w.journal.Get(), w.journalData, w.oldSize, w.native) == FileError::none)
    Drop(w.journalPath, w.journal.Get());
  // Otherwise the journal stays: the next open of the file puts the old
  // bytes back.
  w.journal.Reset();
  w.journalPath.clear();
}

FileError RollBackUnfinished(const SysPath& path, const std::string& native, const FileInfo& identity) {
  SysPath folder;
  if (JournalFolder(folder, false) != FileError::none) return FileError::none;
  const SysPath journalPath = JoinPath(folder, JournalName(identity));
  OwnedFile j;
  switch (OpenJournal(journalPath, j)) {
    case JournalOpen::missing: return FileError::none;
    case JournalOpen::busy: return FileError::sharingViolation;
    case JournalOpen::opened: break;
  }
  Header h;
  FileInfo named;
  // A journal whose write never began, or whose file is no longer at the
  // path it was written for: a file number may be given to another file
  // once the first is gone, and that one must not get the old bytes.
  if (!ReadHeader(j.Get(), h) || h.device != identity.device || h.inode != identity.inode ||
      InfoAt(SysOf(h.path), true, named) != FileError::none || !named.SameFile(identity)) {
    Drop(journalPath, j.Get());
    return FileError::none;
  }
  OwnedFile target;
  FileError code = OpenForRollback(path, identity, target);
  if (code == FileError::sharingViolation) return code;
  if (code == FileError::none) code = Restore(target.Get(), j.Get(), h.dataOffset, h.size, native);
  if (code == FileError::none) Drop(journalPath, j.Get());
  // Said once both are let go: a box may stay up for a while.
  target.Reset();
  j.Reset();
  Say({native, code == FileError::none, code == FileError::none ? std::string() : NativeOf(journalPath)});
  return code;
}

}  // namespace files_detail
}  // namespace vask
