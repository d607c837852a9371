// The option parser fed an argument vector made from bytes (split at zero
// bytes), checked against a plain reading of the parsing rules, and the
// quoting of values read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scratch.h"
#include "sealwright/flags.h"

namespace {

using fuzzing::Check;
using sealwright::FlagSet;

// A letter's position is its index in Options::flags, so C is flags[2]; a seventh letter would
// need a larger array. kTexts indexes texts in the same way.
constexpr std::string_view kBools = "12CFRV";
constexpr std::string_view kTexts = "kop";

struct Options {
  bool flags[6] = {};
  std::string texts[3];
};

// The set keeps pointers into o, so o must stay in place until Parse has returned.
void define(FlagSet& set, Options& o) {
  for (size_t i = 0; i < kBools.size(); ++i) set.Bool(&o.flags[i], std::string(1, kBools[i]), "b");
  for (size_t i = 0; i < kTexts.size(); ++i)
    set.String(&o.texts[i], std::string(1, kTexts[i]), "t");
}

// Both returns assign and report success at once. An unknown spelling, such as "yes" or "tRUE",
// returns false and leaves *out as it was.
bool parseBool(std::string_view v, bool* out) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (v == t) return *out = true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (v == f) return !(*out = false);
  }
  return false;
}

// The rules, one after another, as a user would read them.
FlagSet::Result model(const std::vector<std::string>& args, Options& o) {
  FlagSet::Result r;
  // Returns a copy of r. Options set by earlier arguments stay set in o, and the final comparison
  // covers them.
  auto fail = [&](const std::string& message) {
    r.outcome = FlagSet::Outcome::Failed;
    r.message = message;
    return r;
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The first such argument ends the options and stays positional with all that follow: "-1",
    // "a", "-2" sets only flags[0] and leaves "a" and "-2".
    if (arg.empty() || arg[0] != '-' || arg == "-") break;
    if (arg == "--") {
      // The "--" itself is dropped, so step past it.
      ++i;
      break;
    }
    // One dash or two mean the same; a third is left at the front of name and refused below.
    std::string name = arg.substr(arg.size() > 1 && arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    std::string value;
    bool hasValue = false;
    // Only the first '=' splits: "-k=a=b" gives the value "a=b". "-k=" gives an empty value, and
    // hasValue keeps the next argument from being taken instead.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    // Only one-letter names match, so "-12" is an undefined flag, not -1 with -2.
    size_t b = name.size() == 1 ? kBools.find(name[0]) : std::string_view::npos;
    size_t t = name.size() == 1 ? kTexts.find(name[0]) : std::string_view::npos;
    if (b != std::string_view::npos) {
      // A boolean never takes the next argument: after "-1", "false" is positional.
      if (!hasValue) {
        o.flags[b] = true;
      } else if (!parseBool(value, &o.flags[b])) {
        return fail("invalid boolean value " + sealwright::Quote(value) + " for -" + name +
                    ": parse error");
      }
    } else if (t != std::string_view::npos) {
      if (!hasValue) {
        if (i + 1 == args.size()) return fail("flag needs an argument: -" + name);
        // The next argument is the value whatever it looks like: "-k", "-1" stores "-1" and sets
        // no flag.
        value = args[++i];
      }
      o.texts[t] = value;
    } else if (name == "h" || name == "help") {
      r.outcome = FlagSet::Outcome::Help;
      return r;
    } else {
      return fail("flag provided but not defined: -" + name);
    }
  }
  r.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return r;
}

// Three bytes suffice, since four hex digits reach at most 0xFFFF. For example, 0xE9 becomes 0xC3
// 0xA9.
void appendUtf8(std::string& out, unsigned long rune) {
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | rune >> 6);
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | rune >> 12);
    out += static_cast<char>(0x80 | (rune >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

// Reads a quoted text back; false when it is not one.
bool unquote(std::string_view q, std::string* out) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
  q = q.substr(1, q.size() - 2);
  for (size_t i = 0; i < q.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(q[i]);
    // These bytes must appear escaped, never raw, inside the quotes.
    if (c < 0x20 || c == 0x7F || c == '"') return false;
    if (c != '\\') {
      *out += q[i];
      continue;
    }
    if (++i == q.size()) return false;
    const char e = q[i];
    // The two strings pair up by position, so their order must match.
    const std::string_view simple = "abfnrtv\\\"", meaning = "\a\b\f\n\r\t\v\\\"";
    if (size_t at = simple.find(e); at != std::string_view::npos) {
      *out += meaning[at];
    } else if (e == 'x' || e == 'u') {
      const size_t digits = e == 'x' ? 2 : 4;
      // i stands on the letter, so the last digit is at i + digits and must lie inside q.
      if (i + digits >= q.size()) return false;
      const std::string hex(q.substr(i + 1, digits));
      // Accepts lowercase digits only, which also keeps std::stoul from throwing or skipping
      // blanks and signs.
      if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
      const unsigned long value = std::stoul(hex, nullptr, 16);
      if (e == 'x') {
        *out += static_cast<char>(value);
      } else {
        appendUtf8(*out, value);
      }
      i += digits;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // Empty input still gives one empty argument, and a final zero byte adds an empty one. Whatever
  // follows the 64th zero is dropped.
  while (args.size() < 64) {
    const size_t zero = rest.find('\0');
    args.emplace_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }

  Options parsed, modelled;
  FlagSet set;
  define(set, parsed);
  const FlagSet::Result got = set.Parse(args);
  const FlagSet::Result want = model(args, modelled);
  Check(got.outcome == want.outcome, "another outcome than the rules give");
  Check(got.message == want.message, "another message than the rules give");
  if (got.outcome == FlagSet::Outcome::Parsed) {
    Check(got.positional == want.positional, "other positional arguments than the rules give");
  }
  // Compared on every outcome, so options stored before a failure or a help request must agree
  // too.
  for (size_t i = 0; i < kBools.size(); ++i) {
    Check(parsed.flags[i] == modelled.flags[i], "a boolean option set otherwise");
  }
  for (size_t i = 0; i < kTexts.size(); ++i) {
    Check(parsed.texts[i] == modelled.texts[i], "a text option set otherwise");
  }
  Check(!set.Listing().empty(), "no option listing");

  for (const std::string& arg : args) {
    std::string back;
    Check(unquote(sealwright::Quote(arg), &back) && back == arg,
          "a quoted value does not read back");
  }
  return 0;
}
