// Start-up: from the arguments to what the run needs.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_STARTUP_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_STARTUP_H_

#include <optional>
#include <variant>

#include "fs/filelist.h"
#include "fs/output_directory.h"
#include "sealwright/options.h"
#include "sign/signer.h"
#include "sign/verifier.h"

namespace sealwright {

// The key to sign with (a Signer) or to check with (a Verifier, with -C).
using RunKey = std::variant<sign::Signer, sign::Verifier>;

// What start-up prepared: the options, the gathered files, the key and,
// when signing into one, the output directory, open.
struct Prepared {
  Options options;
  fs::FileList files;
  RunKey key;
  std::optional<fs::OutputDirectory> output;
};

// The process ends before any run, with this status; what it had to say
// (usage, version, a fatal line) is written already.
struct ExitStatus {
  int code;
};

// Parses the arguments, loads the key, prepares the output directory and
// gathers the files. Blanks the passphrase in argv as soon as it is parsed;
// the process is set up already (common::SetUpProcess, core dumps off).
std::variant<Prepared, ExitStatus> Start(int argc, char** argv);

}  // namespace sealwright

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_STARTUP_H_
