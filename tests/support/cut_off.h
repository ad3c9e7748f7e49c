#pragma once
// Writes in place that did not finish, as a kill leaves them, for the tests
// of the rollback journal: the file layer is made to write a target where it
// is (its folder "takes no new file") and the writing process is killed at a
// chosen step. Linux only: the writer is a forked child.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace vask::testing {

// A private folder for the journals of the tests' writes in place, set as
// XDG_CACHE_HOME while it lives (the old value comes back afterwards), so
// that no test writes into the user's own cache folder.
class JournalHome {
 public:
  JournalHome();
  ~JournalHome();
  JournalHome(const JournalHome&) = delete;
  JournalHome& operator=(const JournalHome&) = delete;
  // Where the journals go.
  std::string Journals() const { return home_.path() + "/vask"; }
  // A cache folder for another user, to set as XDG_CACHE_HOME for them.
  std::string HomeFor(unsigned uid) const;

 private:
  TempDir home_;
  std::string old_;
  bool hadOld_ = false;
};

// Writes `bytes` over `path` in place in a forked child and ends that child
// with `sig` at the `count`th call of file step `step` on the target
// ("journal": while its old bytes go into the journal, "write": while the
// new bytes go out). Returns false when the child did not get there.
bool CutOffWriteInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes, const char* step, int count,
                        int sig);

}  // namespace vask::testing
