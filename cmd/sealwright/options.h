// The command's options, as the arguments give them.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_OPTIONS_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_OPTIONS_H_

#include <string>
#include <vector>

#include "sealwright/flags.h"

namespace sealwright {

struct Options {
  bool sha1Only = false;
  bool sha256Only = false;
  bool checkOnly = false;
  bool forceWrite = false;
  bool replaceOriginal = false;
  std::string keyFile;  // empty: the mode's default
  std::string outputDir;
  std::string keyPassphrase;       // needed for loading only; wiped after it
  std::vector<std::string> paths;  // the positional arguments
};

struct ParsedOptions {
  enum class Outcome { Run, Help, Version, Failed };
  Outcome outcome = Outcome::Run;
  Options options;
  std::string message;  // set when Failed
  // Where each text option's value stood in the arguments.
  std::vector<FlagSet::Result::ValueSpan> textValues;
};

// Parses args (without the program's own path): Help for -h or -help,
// Version for -V, Failed with the parser's message for a malformed option.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The options' entries of the usage text, one per option in byte order.
std::string OptionListing();

}  // namespace sealwright

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_OPTIONS_H_
