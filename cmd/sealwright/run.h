// The processing run over the gathered files.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_RUN_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_RUN_H_

#include <cstdint>

#include "fs/filelist.h"
#include "fs/output_directory.h"
#include "sealwright/options.h"
#include "sign/signer.h"
#include "sign/verifier.h"

namespace sealwright {

// What a run found, for its summary.
struct Counts {
  int64_t valid = 0;
  int64_t invalid = 0;
  int64_t noSignature = 0;
  int64_t written = 0;
};

// Signs every audit file of files and writes those whose signatures
// changed (or all with -F), with -o into outputDir; logs one line per file.
Counts Run(const Options& options, const fs::FileList& files, sign::Signer& signer,
           const fs::OutputDirectory* outputDir);

// Checks the signatures of every audit file of files; logs one line per file.
Counts Run(const Options& options, const fs::FileList& files, sign::Verifier& verifier);

// Logs the summary lines of a run over files.
void LogSummary(const Options& options, const fs::FileList& files, const Counts& counts);

}  // namespace sealwright

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_RUN_H_
