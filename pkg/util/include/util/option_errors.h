// Starting getopt_long, and what to say when it refuses an option, the same
// way in every command that parses with it (with opterr off and ":"
// leading optstring).
#ifndef SEALWRIGHT_PKG_UTIL_OPTION_ERRORS_H_
#define SEALWRIGHT_PKG_UTIL_OPTION_ERRORS_H_

#include <string>

namespace util {

// Starts getopt_long afresh, as glibc and the BSDs each want, and turns its
// own messages off: it keeps its place in globals, and a command that parses
// twice in one process (a test) must start from the first argument again.
void ResetGetopt();

// The option that getopt_long refused, as the user wrote it ("--nmae",
// "-z"); before is optind as it stood before that call.
std::string RefusedOption(char** argv, int before);

// Why getopt_long refused an option other than for a missing value:
// "unknown option '--nmae'" (an ambiguous prefix too), or "option '--help'
// takes no value".
std::string OptionMisuse(char** argv, int before);

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_OPTION_ERRORS_H_
