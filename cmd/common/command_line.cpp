/*
 * Builds the texts printed for a command line's outcome; each string ends in a newline, so callers
 * write it as it is.
 */
#include "common/command_line.h"

#include "util/path.h"
#include "util/version.h"

namespace common {

std::string ProgramName(int argc, char** argv, const char* fallback) {
  // argc is checked first: with no arguments, argv[0] may be null and must not reach BaseName.
  return argc > 0 && argv[0] != nullptr ? util::BaseName(argv[0]) : fallback;
}

std::string UsageErrorText(std::string_view command, const std::string& programName,
                           const std::string& message) {
  return std::string(command) + ": " + message + "\nTry '" + programName +
         " --help' for more information.\n";
}

std::string VersionLine(std::string_view command) {
  return std::string(command) + " " + sealwright::kVersion + "\n";
}

}  // namespace common
