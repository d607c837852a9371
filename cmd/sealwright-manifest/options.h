// The manifest command's line.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_MANIFEST_OPTIONS_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_MANIFEST_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "common/command_line.h"
#include "fs/patterns.h"

namespace make_manifest {

struct Options {
  std::string keyFile;
  // The -p value as given (the passphrase, or a file holding it); its text
  // in argv is blanked once parsed, and the caller wipes this copy.
  std::string passphrase;
  std::string name;
  std::optional<uint64_t> sequence;  // --sequence; else SOURCE_DATE_EPOCH or the clock
  fs::Patterns patterns;
  std::optional<std::string> output;  // -o; else standard output
  std::string dir;
};

using common::ShowHelp;
using common::ShowVersion;
using common::UsageError;
using ParsedOptions = common::ParsedCommandLine<Options>;

// Parses argv with getopt_long, as the gate does: "--name=value" or
// "--name value", unambiguous prefixes, options and the directory in any
// order, "--" ends the options. Blanks the -p values in argv.
ParsedOptions ParseOptions(int argc, char** argv);

// The --help text.
std::string HelpText(const std::string& programName);

}  // namespace make_manifest

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_MANIFEST_OPTIONS_H_
