/*
 * Turns option text into values or into the refusal shown to the user. Refused text is escaped
 * before it is quoted in a message.
 */
#include "common/option_values.h"

#include "manifest/format.h"
#include "util/option_errors.h"
#include "util/printable.h"

namespace common {

std::string GetoptRefusal(int c, char** argv, int before) {
  if (c == ':') return "option '" + util::RefusedOption(argv, before) + "' needs a value";
  return util::OptionMisuse(argv, before);
}

std::optional<uint64_t> SequenceFrom(std::string_view text) {
  // Nineteen digits, leading zeros counted, reach at most 9999999999999999999, which fits in 64
  // bits, so the loop cannot overflow and the range check after it is reliable.
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "407" value goes 4, 40, 407.
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > manifest::kMaxSequence) return std::nullopt;
  return value;
}

std::string SequenceRefusal(std::string_view what, std::string_view text) {
  return std::string(what) + " must be a decimal integer from 0 to 9223372036854775807, not '" +
         util::PrintablePath(text) + "'";
}

std::optional<std::string> NameRefusal(std::string_view name) {
  if (manifest::IsValidName(name)) return std::nullopt;
  return "--name must be 1 to 64 characters from A-Za-z0-9._-, not '" + util::PrintablePath(name) +
         "'";
}

}  // namespace common
