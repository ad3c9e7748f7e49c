/*
 * Writes a sprite sheet's JSON as text and reads such JSON back into frames and a sheet size.
 * Writing appends straight to one string, with PutString escaping the names. Reading runs in two
 * stages: Parser checks the whole text and builds a tree of Json values, then ReadSheetJson walks
 * that tree and hands each cell to TakeFrame, which takes its numbers through Whole. Both
 * directions share Utf8Length, so they agree on what counts as UTF-8. A failure at either stage
 * ends the read with false and a message.
 */
#include "pictures/sheet_json.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace vask::pictures {

namespace {

// ---- Writing ---------------------------------------------------------------

// The length of the UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  // The smallest code point that needs n bytes. Comparing with it at the end refuses overlong
  // forms, such as C0 80 for zero.
  std::uint32_t min = 0;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0)
    n = 2, min = 0x80;
  else if ((b & 0xF0) == 0xE0)
    n = 3, min = 0x800;
  else if ((b & 0xF8) == 0xF0)
    n = 4, min = 0x10000;
  else
    return 0;
  // A sequence cut off by the end of the text is refused before its missing bytes would be read.
  if (i + n > s.size()) return 0;
  // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three and
  // 0x07 for four. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
  std::uint32_t cp = b & (0x7Fu >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form, so they are refused along
  // with overlong and too large values.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Appends s as a quoted JSON string. The loop steps by whole UTF-8 sequences, so the escaping
// below sees just single ASCII bytes.
void PutString(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    const std::size_t n = Utf8Length(s, i);
    // Skips one byte, not the length the lead byte promised, so good text after it survives: C3
    // followed by 'A' gives U+FFFD and then 'A'.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
    ++i;
  }
  out += '"';
}

std::string Rect(const SheetRect& r) {
  return "{ \"x\": " + std::to_string(r.x) + ", \"y\": " + std::to_string(r.y) + ", \"w\": " + std::to_string(r.w) +
         ", \"h\": " + std::to_string(r.h) + " }";
}

std::string Size(std::uint32_t w, std::uint32_t h) {
  return "{ \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h) + " }";
}

// ---- Reading ---------------------------------------------------------------

struct Json {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  std::string text;                // a string's value, or a number as written
  std::vector<Json> items;         // an array's values, or an object's
  std::vector<std::string> names;  // an object's member names, one for each item

  // Finds a member by a linear search; with duplicate names the first one wins. Values that are
  // not objects have no names, so they give nullptr. The pointer refers into `items` and lasts
  // only as long as that vector is left unchanged.
  const Json* Member(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return &items[i];
    return nullptr;
  }
};

// A recursive descent parser over a view, so the text must outlive it. The methods share the
// cursor at_: each moves it past what it has read, and a false return is passed straight up to
// Document.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  bool Document(Json& out) {
    Space();
    if (!Value(out, 0)) return false;
    Space();
    // A JSON text is exactly one value, so "{} x" is refused although its object is fine.
    if (at_ != s_.size()) return Fail("text after the JSON value");
    return true;
  }
  // Works out the position by rescanning the text up to the failure, so parsing needs no line
  // counting. Columns count bytes: a two-byte letter moves the column by two.
  std::string Error() const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < errorAt_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return "the JSON is not valid at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
           error_;
  }

 private:
  // Records the first failure and where the cursor stood, and returns false so that callers can
  // report and leave in one statement.
  bool Fail(const char* what) {
    if (error_.empty()) {
      error_ = what;
      errorAt_ = at_;
    }
    return false;
  }
  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  bool Literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off word such as "tru" just compares unequal.
    if (s_.substr(at_, word.size()) != word) return Fail("an unknown word");
    at_ += word.size();
    return true;
  }

  bool Value(Json& out, int depth) {
    // Bounds the recursion, as each nested object or array uses more stack. The outermost value
    // has depth 0, so one at depth 64 is read and one at 65 is refused.
    if (depth > kMaxSheetJsonDepth) return Fail("nested too deeply");
    if (at_ >= s_.size()) return Fail("the text ends where a value should be");
    switch (s_[at_]) {
      case '{': return Object(out, depth);
      case '[': return Array(out, depth);
      case '"': out.kind = Json::Kind::string; return String(out.text);
      case 't':
        out.kind = Json::Kind::boolean;
        out.text = "true";
        return Literal("true");
      case 'f':
        out.kind = Json::Kind::boolean;
        out.text = "false";
        return Literal("false");
      case 'n': out.kind = Json::Kind::null; return Literal("null");
      // Any other character lands here too; Number then refuses what does not start a number.
      default: out.kind = Json::Kind::number; return Number(out.text);
    }
  }

  bool Object(Json& out, int depth) {
    out.kind = Json::Kind::object;
    ++at_;
    Space();
    // The empty object is accepted only here. After a comma the loop insists on a name, so
    // {"a":1,} fails.
    if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
    for (;;) {
      Space();
      if (at_ >= s_.size() || s_[at_] != '"') return Fail("a member name should be here");
      std::string key;
      if (!String(key)) return false;
      Space();
      if (at_ >= s_.size() || s_[at_] != ':') return Fail("a ':' should be here");
      ++at_;
      Space();
      Json value;
      if (!Value(value, depth + 1)) return false;
      // Names and items are pushed together, which keeps them the same length and paired by index.
      // Member and ReadSheetJson depend on this. Duplicate names are all kept.
      out.names.push_back(std::move(key));
      out.items.push_back(std::move(value));
      Space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      return Fail("a ',' or '}' should be here");
    }
  }

  bool Array(Json& out, int depth) {
    out.kind = Json::Kind::array;
    ++at_;
    Space();
    // As with objects, the closing bracket may come at once but not after a comma: in [1,] Value
    // meets the ']' and fails.
    if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
    for (;;) {
      Space();
      Json value;
      if (!Value(value, depth + 1)) return false;
      out.items.push_back(std::move(value));
      Space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      return Fail("a ',' or ']' should be here");
    }
  }

  // Reads four hex digits at the cursor, in either case, shifting in four bits for each: 00e9
  // gives 14 × 16 + 9 = 0xE9. On a bad digit the cursor stays on it, so the error points there.
  bool Hex4(std::uint32_t& v) {
    v = 0;
    for (int k = 0; k < 4; ++k, ++at_) {
      if (at_ >= s_.size()) return Fail("the text ends inside an escape");
      const char c = s_[at_];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return Fail("a \\u escape needs four hexadecimal digits");
      v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return true;
  }

  // Appends cp as UTF-8, six bits to each trailing byte. 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 |
  // 0x29. String has already refused or joined surrogates.
  static void PutUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Reads a string into `out` with its escapes resolved. The cursor must be on the opening quote,
  // which both callers have checked, and ends up after the closing one.
  bool String(std::string& out) {
    ++at_;  // the opening quote
    out.clear();
    for (;;) {
      if (at_ >= s_.size()) return Fail("the text ends inside a string");
      const char c = s_[at_];
      if (c == '"') return ++at_, true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character inside a string");
      if (c != '\\') {
        // Copies a whole sequence at once, so the loop next looks at the start of a character and
        // raw text reaches `out` only as valid UTF-8.
        const std::size_t n = Utf8Length(s_, at_);
        if (n == 0) return Fail("a string that is not UTF-8");
        out.append(s_.substr(at_, n));
        at_ += n;
        continue;
      }
      ++at_;
      if (at_ >= s_.size()) return Fail("the text ends inside an escape");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          // A low half is valid only directly after a high one, where the branch below consumes
          // it; met here it has no partner.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("a lone low surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (s_.substr(at_, 2) != "\\u") return Fail("a high surrogate without its low one");
            at_ += 2;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a high surrogate without its low one");
            // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(out, cp);
          break;
        }
        // The cursor has already passed the letter; stepping back makes the error point at it.
        default: --at_; return Fail("an unknown escape");
      }
    }
  }

  // Checks the JSON number grammar but converts nothing: the digits are kept as written, and Whole
  // decides later whether they suit.
  bool Number(std::string& out) {
    const std::size_t from = at_;
    auto digits = [&] {
      const std::size_t start = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > start;
    };
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    // A leading zero stands alone. In 012 the number ends after the 0, and the caller then fails
    // on the 1.
    if (at_ < s_.size() && s_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      // Goes back to the start, so a lone '-' is reported at the sign and not after it.
      at_ = from;
      return Fail("a value should be here");
    }
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) return Fail("digits should follow the decimal point");
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return Fail("digits should follow the exponent");
    }
    out.assign(s_.substr(from, at_ - from));
    return true;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  std::string error_;
  std::size_t errorAt_ = 0;
};

// A whole number from 0 to 2^31 - 1 written as plain digits.
std::optional<std::uint32_t> Whole(const Json* v) {
  // Ten digits are enough for 2147483647, and the limit keeps the sum below from overflowing 64
  // bits.
  if (v == nullptr || v->kind != Json::Kind::number || v->text.empty() || v->text.size() > 10) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : v->text) {
    // Signs, points and exponents are refused even where the value is whole, as in 1.0 or 1e3.
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// A name from the file as it may appear in a message: no control characters.
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
  return out;
}

// Checks one cell for either form and appends it to `data` once all four numbers are good, so a
// bad cell adds nothing. `which` names the cell at the start of the error message.
bool TakeFrame(const Json& entry, std::string filename, const std::string& which, SheetJsonData& data,
               std::string& error) {
  if (entry.kind != Json::Kind::object) {
    error = which + " is not an object";
    return false;
  }
  const Json* rect = entry.Member("frame");
  if (rect == nullptr || rect->kind != Json::Kind::object) {
    error = which + " has no \"frame\" rectangle";
    return false;
  }
  SheetJsonFrame f;
  f.filename = std::move(filename);
  const auto x = Whole(rect->Member("x")), y = Whole(rect->Member("y"));
  const auto w = Whole(rect->Member("w")), h = Whole(rect->Member("h"));
  if (!x || !y || !w || !h) {
    error = which + ": \"frame\" needs x, y, w and h as whole numbers from 0";
    return false;
  }
  f.frame = {*x, *y, *w, *h};
  data.frames.push_back(std::move(f));
  return true;
}

}  // namespace

std::string WriteSheetJson(SheetDataForm form, const std::vector<SheetJsonFrame>& frames, const SheetJsonMeta& meta) {
  const bool hash = form == SheetDataForm::hash;
  std::string out = hash ? "{ \"frames\": {\n" : "{ \"frames\": [\n";
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SheetJsonFrame& f = frames[i];
    out += "   ";
    if (hash) {
      PutString(out, f.filename);
      out += ": {\n";
    } else {
      out += "{\n    \"filename\": ";
      PutString(out, f.filename);
      out += ",\n";
    }
    out += "    \"frame\": " + Rect(f.frame) + ",\n";
    out += "    \"rotated\": false,\n    \"trimmed\": false,\n";
    // Cells are written untrimmed, so the picture sits at 0, 0 of its source and both sizes equal
    // the cell's.
    out += "    \"spriteSourceSize\": " + Rect({0, 0, f.frame.w, f.frame.h}) + ",\n";
    out += "    \"sourceSize\": " + Size(f.frame.w, f.frame.h) + ",\n";
    out += "    \"duration\": " + std::to_string(f.duration) + "\n   }";
    // JSON allows no comma after the last entry, and the parser here would refuse one.
    out += i + 1 < frames.size() ? ",\n" : "\n";
  }
  out += hash ? " },\n" : " ],\n";
  out += " \"meta\": {\n  \"app\": ";
  PutString(out, meta.app);
  out += ",\n  \"version\": ";
  PutString(out, meta.version);
  out += ",\n  \"image\": ";
  PutString(out, meta.image);
  out += ",\n  \"format\": \"RGBA8888\",\n  \"size\": " + Size(meta.width, meta.height) + ",\n";
  out += "  \"scale\": \"1\",\n  \"frameTags\": [\n  ],\n  \"layers\": [\n";
  for (std::size_t i = 0; i < meta.layers.size(); ++i) {
    out += "   { \"name\": ";
    PutString(out, meta.layers[i]);
    out += ", \"opacity\": 255, \"blendMode\": \"normal\" }";
    out += i + 1 < meta.layers.size() ? ",\n" : "\n";
  }
  out += "  ],\n  \"slices\": [\n  ]\n }\n}\n";
  return out;
}

// Clears `data` first. On failure it may still hold the frames read before the error, so use it
// only when the result is true.
bool ReadSheetJson(std::string_view text, SheetJsonData& data, std::string& error) {
  data = SheetJsonData{};
  // Checked before parsing, so an oversized text never gets a tree built from it.
  if (text.size() > kMaxSheetJsonBytes) {
    error = "the JSON is larger than " + std::to_string(kMaxSheetJsonBytes) + " bytes";
    return false;
  }
  Json root;
  Parser parser(text);
  if (!parser.Document(root)) {
    error = parser.Error();
    return false;
  }
  const Json* frames = root.kind == Json::Kind::object ? root.Member("frames") : nullptr;
  if (frames == nullptr || (frames->kind != Json::Kind::object && frames->kind != Json::Kind::array)) {
    error = "the JSON has no \"frames\" (an object or a list)";
    return false;
  }
  if (frames->kind == Json::Kind::object) {
    for (std::size_t i = 0; i < frames->items.size(); ++i) {
      const std::string& name = frames->names[i];
      // Printable cleans the name for the message only; the frame keeps the name as read.
      if (!TakeFrame(frames->items[i], name, "frame \"" + Printable(name) + "\"", data, error)) return false;
    }
  } else {
    for (std::size_t i = 0; i < frames->items.size(); ++i) {
      const Json& entry = frames->items[i];
      const std::string which = "frame " + std::to_string(i + 1) + " of the list";
      // A list entry may lack "filename", and its frame then has an empty name. An entry that is
      // not an object passes through to TakeFrame, which reports it.
      const Json* name = entry.kind == Json::Kind::object ? entry.Member("filename") : nullptr;
      if (name != nullptr && name->kind != Json::Kind::string) {
        error = which + ": \"filename\" is not a string";
        return false;
      }
      if (!TakeFrame(entry, name ? name->text : std::string(), which, data, error)) return false;
    }
  }
  const Json* meta = root.Member("meta");
  const Json* size = meta != nullptr && meta->kind == Json::Kind::object ? meta->Member("size") : nullptr;
  // Without a meta.size both sizes stay empty and the read still succeeds. Once it is there it
  // must be complete: a size that is not an object has no members, so it fails as well.
  if (size != nullptr) {
    data.width = Whole(size->Member("w"));
    data.height = Whole(size->Member("h"));
    if (!data.width || !data.height) {
      error = "the JSON's meta.size needs w and h as whole numbers from 0";
      return false;
    }
  }
  return true;
}

}  // namespace vask::pictures
