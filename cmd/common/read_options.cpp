/*
 * Runs getopt_long to the end of the options or to a refusal, handing good options to the caller's
 * take and keeping the first refusal.
 */
#include "common/read_options.h"

#include "common/option_values.h"
#include "util/option_errors.h"

namespace common {

std::optional<std::string> ReadOptions(
    int argc, char** argv, const char* shortOptions, const option* longOptions, AfterRefusal after,
    const std::function<std::optional<std::string>(int c)>& take) {
  // Our messages name the option the same way everywhere (RefusedOption).
  util::ResetGetopt();
  std::optional<std::string> first;
  for (;;) {
    // Saved before the call, since getopt_long moves optind and GetoptRefusal needs the old
    // position to name the option.
    const int before = optind;
    const int c = getopt_long(argc, argv, shortOptions, longOptions, nullptr);
    if (c == -1) break;
    std::optional<std::string> refusal =
        c == ':' || c == '?' ? GetoptRefusal(c, argv, before) : take(c);
    if (!refusal) continue;
    // Later refusals are dropped.
    if (!first) first = std::move(refusal);
    if (after == AfterRefusal::kStop) break;
  }
  return first;
}

}  // namespace common
