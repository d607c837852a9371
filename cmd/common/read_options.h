// The getopt_long loop of the commands that parse with it.
#ifndef SEALWRIGHT_CMD_COMMON_READ_OPTIONS_H_
#define SEALWRIGHT_CMD_COMMON_READ_OPTIONS_H_

#include <getopt.h>

#include <functional>
#include <optional>
#include <string>

namespace common {

// What reading does once an option is refused.
enum class AfterRefusal {
  kStop,    // nothing further is read
  kReadOn,  // the rest is read and taken all the same: every secret in it is seen
};

// Reads argv's options with getopt_long from the first argument on
// (shortOptions led by ":"), calling take(c), with optarg set, for every
// option c it gives; take returns why it refuses the value, if it does. The
// first refusal, take's or getopt_long's own (GetoptRefusal), is returned;
// with none, optind is left at the first operand.
std::optional<std::string> ReadOptions(
    int argc, char** argv, const char* shortOptions, const option* longOptions, AfterRefusal after,
    const std::function<std::optional<std::string>(int c)>& take);

}  // namespace common

#endif  // SEALWRIGHT_CMD_COMMON_READ_OPTIONS_H_
