/*
 * Turns a JSON text into a tree of Json values by recursive descent. ParseJson starts a Reader on
 * the text; Value looks at the next character and hands over to the method for that kind, and
 * Array and Object call Value again for their contents. The methods share the position at, and the
 * first one to return false ends the whole read. Tests then walk the tree with the index
 * operators.
 */
#pragma once
// A strict reader of JSON documents for the tests that check what vask
// prints: objects, arrays, strings (with every escape, \u pairs included),
// numbers, true, false and null. A document that is not valid JSON (or has
// anything after its value but white space) reads as nullopt, so a test
// that reads one also checks that it is well formed.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/textconv.h"

namespace vask::testing {

struct Json {
  // Tells which of the fields below counts; the others keep their defaults, so Int() of a text is
  // 0.
  enum class Type { null, boolean, number, string, array, object } type = Type::null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  // A member of an object, or a null value when there is none.
  const Json& operator[](const std::string& key) const {
    // Static, so the reference stays good after the return; a chain such as j["a"]["b"] gives null
    // when "a" is missing.
    static const Json none;
    const auto it = members.find(key);
    return it == members.end() ? none : it->second;
  }
  // Unlike a missing member, an index past the end throws std::out_of_range.
  const Json& operator[](std::size_t i) const { return items.at(i); }
  // Tells a missing member from one that is null, which operator[] does not.
  bool Has(const std::string& key) const { return members.count(key) != 0; }
  std::int64_t Int() const { return static_cast<std::int64_t>(number); }
  bool IsNull() const { return type == Type::null; }
};

namespace json_detail {

struct Reader {
  // Refers to the caller's text, which must outlive the reader.
  const std::string& s;
  std::size_t at = 0;

  void Space() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
  }
  // White space before c stays skipped even when c is not there.
  bool Eat(char c) {
    Space();
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool Word(const char* w, Json& out, Json::Type type, bool value) {
    const std::string word(w);
    // What follows the word is left to the caller: in "trueX" the word matches, and the X then
    // fails the check at the end of ParseJson.
    if (s.compare(at, word.size(), word) != 0) return false;
    at += word.size();
    out.type = type;
    out.boolean = value;
    return true;
  }
  bool Hex4(std::uint32_t& v) {
    if (at + 4 > s.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s[at++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (at < s.size() && s[at] != '"') {
      // As a signed char, the bytes of UTF-8 text would be negative and fail the next test as
      // control characters.
      const auto c = static_cast<unsigned char>(s[at++]);
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at >= s.size()) return false;
      const char e = s[at++];
      // The two texts run in step: n is at index 5 in the first, the line feed at index 5 in the
      // second.
      const std::string simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
      if (const auto k = simple.find(e); k != std::string::npos) {
        out += meaning[k];
        continue;
      }
      std::uint32_t u = 0;
      if (e != 'u' || !Hex4(u)) return false;
      if (u >= 0xD800 && u < 0xDC00) {
        std::uint32_t low = 0;
        if (s.compare(at, 2, "\\u") != 0) return false;
        at += 2;
        if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      }
      AppendUtf8(static_cast<char32_t>(u), out);
    }
    // The loop ends at a quote or at the end of the text; only the quote counts, and it is stepped
    // over.
    return at++ < s.size();
  }
  bool Number(Json& out) {
    const std::size_t start = at;
    if (at < s.size() && s[at] == '-') ++at;
    // A digit must come first, after one minus at most, so "+1" and ".5" are refused.
    if (at >= s.size() || s[at] < '0' || s[at] > '9') return false;
    while (at < s.size() && ((s[at] >= '0' && s[at] <= '9') || s[at] == '.' || s[at] == 'e' || s[at] == 'E' ||
                             s[at] == '+' || s[at] == '-'))
      ++at;
    out.type = Json::Type::number;
    out.number = std::stod(s.substr(start, at - start));
    return true;
  }
  bool Value(Json& out, int depth) {
    Space();
    // The outermost value has depth 0 and each container adds one; the limit keeps deep nesting
    // from using up the stack.
    if (at >= s.size() || depth > 64) return false;
    const char c = s[at];
    if (c == '"') {
      out.type = Json::Type::string;
      return String(out.text);
    }
    if (c == '[') return Array(out, depth);
    if (c == '{') return Object(out, depth);
    if (c == 't') return Word("true", out, Json::Type::boolean, true);
    if (c == 'f') return Word("false", out, Json::Type::boolean, false);
    if (c == 'n') return Word("null", out, Json::Type::null, false);
    return Number(out);
  }
  bool Array(Json& out, int depth) {
    out.type = Json::Type::array;
    ++at;
    if (Eat(']')) return true;
    do {
      out.items.emplace_back();
      // A value must follow each comma, so "[1,]" fails here at the bracket.
      if (!Value(out.items.back(), depth + 1)) return false;
    } while (Eat(','));
    return Eat(']');
  }
  bool Object(Json& out, int depth) {
    out.type = Json::Type::object;
    ++at;
    if (Eat('}')) return true;
    do {
      std::string key;
      if (!String(key) || !Eat(':')) return false;
      Json value;
      // emplace does not replace, so a key that comes twice in one object makes the document fail.
      if (!Value(value, depth + 1) || !out.members.emplace(key, std::move(value)).second) return false;
    } while (Eat(','));
    return Eat('}');
  }
};

}  // namespace json_detail

inline std::optional<Json> ParseJson(const std::string& text) {
  json_detail::Reader r{text};
  Json out;
  if (!r.Value(out, 0)) return std::nullopt;
  r.Space();
  if (r.at != text.size()) return std::nullopt;
  return out;
}

}  // namespace vask::testing
