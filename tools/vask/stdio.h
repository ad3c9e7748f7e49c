#pragma once
// `-` on vask's command line: standard input or output where one file goes.
// A container or a picture is read from standard input whole (at most
// `limit` bytes), and a picture written to standard output whole; binary
// data is neither read from nor written to a terminal.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vask::cli {

inline constexpr const char* kStandardStream = "-";
inline bool IsStandardStream(const std::string& arg) { return arg == kStandardStream; }

// How the name "-" shows in messages.
inline constexpr const char* kStandardInputName = "standard input";
inline constexpr const char* kStandardOutputName = "standard output";

enum class StdinRead { ok, terminal, tooLarge, failed };

// Standard input up to its end into `bytes`; tooLarge as soon as it holds
// more than `limit` bytes (what was read is dropped).
StdinRead ReadStandardInput(std::uint64_t limit, std::vector<std::uint8_t>& bytes, std::string& cause);

// The cause of a read that was not ok, in words ("standard input is a
// terminal: ...").
std::string StdinCause(StdinRead r, std::uint64_t limit, const std::string& cause);

// True when standard output may take binary data; otherwise prints
// "vask: standard output: it is a terminal..." and returns false.
bool BinaryOutputAllowed();

// `bytes` to standard output; a failure to write them is told, and gives
// exit 1, when vask finishes its output.
void WriteStandardOutput(std::span<const std::uint8_t> bytes);

}  // namespace vask::cli
