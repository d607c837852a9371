// The gate's command line.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_OPTIONS_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "fs/patterns.h"

namespace gate {

// Which signature lines a file must have, valid, to pass.
enum class Requirement {
  SHA256,  // the SHA-256 line (the default)
  Both,    // the SHA-256 and the SHA-1 line
  Any,     // whatever check mode accepts
};

struct Options {
  // The trusted keys, in the order given; public.key when none is given.
  std::vector<std::string> keyFiles;
  Requirement require = Requirement::SHA256;
  std::optional<std::string> manifest;  // the manifest's path, when one is given
  bool allowExtra = false;
  bool list = false;
  std::vector<std::string> keyIds;  // the pinned ids, lower case, in the order given
  bool printKeyId = false;
  bool quiet = false;
  bool json = false;
  bool allowNoncanonical = false;  // signature lines in any form the format reads
  int minKeyBits = 2048;           // smaller trusted keys are refused at start-up
  // --include and --exclude, for the paths below a directory given.
  fs::Patterns patterns;
  std::vector<std::string> paths;
  // What a signed manifest is held to beyond its signature.
  std::optional<std::string> name;      // --name: the release's name
  std::optional<uint64_t> minSequence;  // --min-sequence
  std::optional<std::string> state;     // --state: the file of sequences accepted
  bool allowUnsignedManifest = false;   // a names-only manifest is taken
};

using common::ShowHelp;
using common::ShowVersion;
using common::UsageError;
using ParsedOptions = common::ParsedCommandLine<Options>;

// Parses argv with getopt_long: long options take "--name=value" or
// "--name value", unambiguous prefixes of long names are accepted, options
// and paths may come in any order and "--" ends the options.
ParsedOptions ParseOptions(int argc, char** argv);

// Whether argv asks for --json (or a prefix of it, as getopt_long takes
// it) before any "--": how a command line that cannot be parsed still
// gets its failure as JSON.
bool AsksForJson(int argc, char** argv);

// The --help text.
std::string HelpText(const std::string& programName);

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_OPTIONS_H_
