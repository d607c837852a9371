// The outcomes of parsing a command line, and the texts every command
// prints for them in the same form.
#ifndef SEALWRIGHT_CMD_COMMON_COMMAND_LINE_H_
#define SEALWRIGHT_CMD_COMMON_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <variant>

namespace common {

struct ShowHelp {};
struct ShowVersion {};
// A command line that cannot be run; message says why, without the
// program's name.
struct UsageError {
  std::string message;
};

// What parsing a command's line gives: its options to run with, or what to
// do instead.
template <class Options>
using ParsedCommandLine = std::variant<Options, ShowHelp, ShowVersion, UsageError>;

// The last component of argv[0], the name usage texts show; fallback when
// the process was started without one.
std::string ProgramName(int argc, char** argv, const char* fallback);

// "COMMAND: MESSAGE" and a line pointing to "PROGRAM --help".
std::string UsageErrorText(std::string_view command, const std::string& programName,
                           const std::string& message);

// "COMMAND VERSION": the one version of the whole product, as a line.
std::string VersionLine(std::string_view command);

}  // namespace common

#endif  // SEALWRIGHT_CMD_COMMON_COMMAND_LINE_H_
