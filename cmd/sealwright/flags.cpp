/*
 * Parses options against a table of registered flags and stores the values straight through the
 * caller's pointers. Flags must be registered with Bool or String before Parse or Listing runs.
 * Parse walks the arguments from left to right and returns at the first error, leaving the targets
 * of earlier options already changed. Listing builds the help text from the same table, and Quote
 * makes a bad value printable for an error message.
 */
#include "sealwright/flags.h"

#include <algorithm>
#include <cstdio>

#include "util/result.h"
#include "util/utf8.h"

namespace sealwright {
namespace {

// Accepted spellings of a boolean option's value; anything else is refused
// with "parse error".
util::Result<bool> parseBool(std::string_view value) {
  // The match is exact, so a mixed spelling such as "tRUE" is refused.
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto t : kTrue) {
    if (value == t) return true;
  }
  for (auto f : kFalse) {
    if (value == f) return false;
  }
  return util::Error::New("parse error");
}

}  // namespace

void FlagSet::Bool(bool* target, std::string name, std::string help) {
  // Exactly one of the two targets is set, and Parse and Listing tell the kinds of option apart by
  // which one is null.
  flags_.push_back(Flag{std::move(name), std::move(help), target, nullptr});
}

void FlagSet::String(std::string* target, std::string name, std::string help) {
  flags_.push_back(Flag{std::move(name), std::move(help), nullptr, target});
}

const FlagSet::Flag* FlagSet::find(std::string_view name) const {
  for (const Flag& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

FlagSet::Result FlagSet::Parse(const std::vector<std::string>& args) {
  Result result;
  auto fail = [&](std::string message) {
    result.outcome = Outcome::Failed;
    result.message = std::move(message);
    return result;
  };

  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // The size test comes first, so an empty argument also ends the options and arg[0] is never
    // read from it.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") {
      ++i;
      break;
    }
    ++i;

    std::string_view name(arg);
    name.remove_prefix(arg[1] == '-' ? 2 : 1);
    // Refuses forms such as "---x" and "-=v", which leave no usable name.
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + arg);
    }

    bool hasValue = false;
    std::string_view value;
    // Splits at the first "=" only, so "-o=a=b" gives the name "o" and the value "a=b".
    size_t eq = name.find('=', 1);
    if (eq != std::string_view::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    const Flag* flag = find(name);
    if (flag == nullptr) {
      // Looked at only after the table, so a registered "h" or "help" takes precedence over the
      // built-in meaning.
      if (name == "h" || name == "help") {
        result.outcome = Outcome::Help;
        return result;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }

    if (flag->boolTarget != nullptr) {
      // A boolean never takes the next argument: in "-x false", x becomes true and "false" is the
      // first positional.
      util::Result<bool> parsed = hasValue ? parseBool(value) : true;
      if (!parsed.ok()) {
        return fail("invalid boolean value " + Quote(value) + " for -" + std::string(name) + ": " +
                    parsed.error().message());
      }
      *flag->boolTarget = *parsed;
      continue;
    }

    // i has already moved past the option, so the argument holding an "=value" is the one before
    // it.
    size_t valueArg = i - 1;
    if (!hasValue) {
      if (i == args.size()) return fail("flag needs an argument: -" + std::string(name));
      valueArg = i;
      // The next argument is taken whatever it looks like, so "-o -x" gives o the value "-x".
      value = args[i++];
    }
    *flag->textTarget = std::string(value);
    // The subtraction needs value to be still a view into args[valueArg], not a copy. "-o=abc"
    // gives offset 3, and "-o abc" gives offset 0 in the argument after.
    result.textValues.push_back(
        {std::string(name), valueArg, static_cast<size_t>(value.data() - args[valueArg].data())});
  }

  result.positional.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return result;
}

std::string FlagSet::Listing() const {
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string out;
  for (const Flag* f : sorted) {
    // Two spaces, a dash and one letter make four characters, so a one-letter boolean keeps its
    // help on the same line, while " string" pushes the help to the next.
    std::string entry = "  -" + f->name;
    if (f->textTarget != nullptr) entry += " string";
    // Short entries keep the help on their own line after a tab.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    out += entry + f->help + "\n";
  }
  return out;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  char buf[16];
  while (!text.empty()) {
    char32_t rune = 0;
    size_t len = util::DecodeUtf8(text, &rune);
    // A byte that does not decode is escaped alone and decoding resumes at the next one, so the
    // loop moves on for any input.
    if (len == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[0]));
      out += buf;
      text.remove_prefix(1);
      continue;
    }
    switch (rune) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (rune < 0x20 || rune == 0x7F) {
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(rune));
          out += buf;
        } else if ((rune >= 0x80 && rune <= 0x9F) || rune == 0xAD || rune == 0xFEFF ||
                   (rune >= 0x2028 && rune <= 0x2029)) {
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(rune));
          out += buf;
        } else {
          // Copies the original bytes, which have just decoded, rather than encoding the character
          // again.
          out.append(text.substr(0, len));
        }
    }
    text.remove_prefix(len);
  }
  out += "\"";
  return out;
}

}  // namespace sealwright
