#pragma once
// JSON as vask writes it: string literals that stay valid whatever bytes a
// file name holds, and names that can be recovered exactly.
#include <string>

namespace vask::cli {

// A JSON string literal (quotes, backslashes and control characters
// escaped). Bytes that are not UTF-8 become U+FFFD, so the document stays
// valid JSON whatever the bytes.
std::string JsonString(const std::string& s);

// The member "key":"text" for bytes such as a file name; when the bytes are
// not valid UTF-8, also "keyHex":"..." with every byte in hex, so that the
// exact name can be recovered.
std::string JsonNameMembers(const std::string& key, const std::string& bytes);

}  // namespace vask::cli
