/*
 * Sorts a command's words into positional arguments and name-value pairs, then answers questions
 * about them and reads numbers within bounds. Parse stops at the first malformed word and leaves a
 * message in `error`, with whatever it had gathered by then, so `error` has to be looked at before
 * the rest. Options keep the order of the command line, which is how the last of a repeated option
 * can win.
 */
#include "tools/vask/arguments.h"

#include <algorithm>
#include <charconv>

namespace vask::cli {

bool Args::Has(const std::string& name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

std::optional<std::string> Args::Value(const std::string& name) const {
  std::optional<std::string> v;
  for (const auto& o : options)
    if (o.first == name) v = o.second;  // the last one wins
  return v;
}

std::vector<std::string> Args::Values(const std::string& name) const {
  std::vector<std::string> v;
  for (const auto& o : options)
    if (o.first == name) v.push_back(o.second);
  return v;
}

bool IsOptionWord(const std::string& arg, const std::vector<std::string>& options) {
  if (arg == "--help" || arg == "-h" || arg == "--") return true;
  // "--kind=spr" is compared as "--kind"; a short option is compared whole, since only long ones
  // carry a value after '='.
  const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(0, arg.find('=')) : arg;
  return std::find(options.begin(), options.end(), name) != options.end();
}

Args Parse(const std::vector<std::string>& argv, const std::vector<std::string>& valued,
           const std::vector<std::string>& flags) {
  Args a;
  auto in = [](const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  bool onlyPositional = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    std::string arg = argv[i];
    if (onlyPositional || arg.empty() || arg[0] != '-' || arg == "-") {
      a.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPositional = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      a.help = true;
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    // Cut at the first '=', so "--name=a=b" has the value "a=b".
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    if (in(valued, arg)) {
      if (!hasInlineValue) {
        // A word starting with '-' still passes as a value, such as "-5", unless it is an option
        // of this command.
        if (i + 1 >= argv.size() || IsOptionWord(argv[i + 1], valued) || IsOptionWord(argv[i + 1], flags)) {
          a.error = "option " + arg + " needs a value";
          return a;
        }
        value = argv[++i];
      }
      a.options.emplace_back(arg, value);
    } else if (in(flags, arg) && !hasInlineValue) {
      a.options.emplace_back(arg, "");
    } else {
      // A flag written with a value, as in "--flag=x", ends here too.
      a.error = "unknown option " + arg;
      return a;
    }
  }
  return a;
}

std::string EmptyNameProblem(const std::string& name, const std::string& what) {
  return name.empty() ? "an empty file name for " + what : std::string();
}

// The whole text must be the number: "", "+5" and "12x" are refused, and so is a value too large
// for int.
std::optional<int> ParseInt(const std::string& text, int lo, int hi) {
  int v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || v < lo || v > hi) return std::nullopt;
  return v;
}

bool TakeNumber(const Args& a, const std::string& name, int lo, int hi, int& value) {
  const auto v = a.Value(name);
  if (!v) return true;
  const auto n = ParseInt(*v, lo, hi);
  if (n) value = *n;
  return n.has_value();
}

std::optional<std::string> OutputOption(const Args& a) {
  if (auto out = a.Value("-o")) return out;
  return a.Value("--output");
}

// "3-7" gives 3 and 7, and "5" gives 5 twice. "-3" has nothing before its dash and fails. On
// failure `first` and `last` stay as they were.
bool ParseFrameRange(const std::string& text, int limit, int& first, int& last) {
  const auto dash = text.find('-');
  if (dash == std::string::npos) {
    auto n = ParseInt(text, 1, limit);
    if (!n) return false;
    first = last = *n;
    return true;
  }
  auto a = ParseInt(text.substr(0, dash), 1, limit);
  auto b = ParseInt(text.substr(dash + 1), 1, limit);
  if (!a || !b || *a > *b) return false;
  first = *a;
  last = *b;
  return true;
}

}  // namespace vask::cli
