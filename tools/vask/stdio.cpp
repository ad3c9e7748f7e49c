/*
 * Moves whole binary files through standard input and output: input is gathered in memory up to a
 * limit and output is handed to stdio, with terminals turned away on both sides. The reader
 * returns a status, which StdinCause turns into words for the message.
 */
#include "tools/vask/stdio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/vask/messages.h"

namespace vask::cli {

StdinRead ReadStandardInput(std::uint64_t limit, std::vector<std::uint8_t>& bytes, std::string& cause) {
  bytes.clear();
  if (IsTerminal(stdin)) return StdinRead::terminal;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    // fread need not set errno, so an old value could pass for the cause; 0 selects the general
    // wording.
    errno = 0;
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
    // Checked before appending, so `bytes` never exceeds the limit; exactly `limit` bytes are
    // accepted.
    if (bytes.size() + n > limit) {
      bytes.clear();
      return StdinRead::tooLarge;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
    // A full chunk may have more behind it. A short one means the end or an error, which ferror
    // tells apart.
    if (n == sizeof chunk) continue;
    if (std::ferror(stdin)) {
      cause = errno != 0 ? std::strerror(errno) : "the input was lost";
      return StdinRead::failed;
    }
    return StdinRead::ok;
  }
}

std::string StdinCause(StdinRead r, std::uint64_t limit, const std::string& cause) {
  switch (r) {
    case StdinRead::ok: return {};
    case StdinRead::terminal: return "it is a terminal: give the file, or send it through a pipe or < FILE";
    case StdinRead::tooLarge: return "more than " + std::to_string(limit) + " bytes came";
    case StdinRead::failed: return "it could not be read: " + cause;
  }
  return {};
}

bool BinaryOutputAllowed() {
  if (!IsTerminal(stdout)) return true;
  Error(std::string(kStandardOutputName) +
        ": it is a terminal, which takes no picture: send it to a file or a pipe (> OUT, | program)");
  return false;
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes) {
  // A failure is told where the output is finished (main's last flush),
  // with its cause and exit 1; a reader that has gone ends vask by SIGPIPE.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace vask::cli
