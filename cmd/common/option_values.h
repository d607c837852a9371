// Option values the getopt_long commands read alike, and their refusals.
#ifndef SEALWRIGHT_CMD_COMMON_OPTION_VALUES_H_
#define SEALWRIGHT_CMD_COMMON_OPTION_VALUES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Why getopt_long refused the option it just returned c (':' for a missing
// value, anything else for an unknown or misused option) for; before is
// optind as it stood before that call.
std::string GetoptRefusal(int c, char** argv, int before);

// The value of a sequence number's text: a decimal integer from 0 to
// 2^63-1, digits only, leading zeros allowed; nothing otherwise.
std::optional<uint64_t> SequenceFrom(std::string_view text);

// "WHAT must be a decimal integer from 0 to 9223372036854775807, not
// 'TEXT'", with text escaped as a path is.
std::string SequenceRefusal(std::string_view what, std::string_view text);

// Why name is no release name (see manifest::IsValidName); nothing when it
// is one.
std::optional<std::string> NameRefusal(std::string_view name);

}  // namespace common

#endif  // SEALWRIGHT_CMD_COMMON_OPTION_VALUES_H_
