#include "util/option_errors.h"

#include <getopt.h>

#include <optional>
#include <string_view>

namespace util {
namespace {

// The argument getopt_long just refused, when it moved past it: a long
// option, or the last of a cluster of short ones.
std::optional<std::string_view> refusedArg(char** argv, int before) {
  if (optind <= before || optind == 0) return std::nullopt;
  return std::string_view(argv[optind - 1]);
}

bool isLong(std::string_view arg) { return arg.size() > 2 && arg.substr(0, 2) == "--"; }

}  // namespace

std::string RefusedOption(char** argv, int before) {
  std::optional<std::string_view> arg = refusedArg(argv, before);
  if (arg && isLong(*arg)) return std::string(arg->substr(0, arg->find('=')));
  // Built whole: GCC 12 misreads "-" + std::string(...) as an overlapping
  // copy of 2^63 bytes (-Wrestrict) in optimised builds.
  return std::string{'-', static_cast<char>(optopt)};
}

std::string OptionMisuse(char** argv, int before) {
  std::optional<std::string_view> arg = refusedArg(argv, before);
  if (arg && isLong(*arg) && optopt != 0 && arg->find('=') != std::string_view::npos) {
    return "option '" + RefusedOption(argv, before) + "' takes no value";
  }
  return "unknown option '" + RefusedOption(argv, before) + "'";
}

void ResetGetopt() {
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
  optreset = 1;
  optind = 1;
#else
  optind = 0;
#endif
  opterr = 0;
}

}  // namespace util
