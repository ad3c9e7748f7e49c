#pragma once
// Runs the vask program as a user would and collects what it says.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/support/fixtures.h"

namespace vask::testing {

struct VaskRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `args` is shell text (quote paths with Quote); stderr goes through a file in `dir`.
inline VaskRun RunVaskIn(const std::string& dir, const std::string& args) {
  const std::string errFile = dir + "/.vask-stderr";
  const std::string cmd = Quote(VASK_BIN) + " " + args + " 2>" + Quote(errFile);
  VaskRun r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto e = ReadBytes(errFile);
  r.err.assign(e.begin(), e.end());
  return r;
}

}  // namespace vask::testing

// The tests live in namespace vask and use these by their short names.
namespace vask {
using testing::Quote;
using testing::RunVaskIn;
using testing::VaskRun;
}  // namespace vask
