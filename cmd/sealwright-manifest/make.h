// One run of the manifest command over its options.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_MANIFEST_MAKE_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_MANIFEST_MAKE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "sealwright-manifest/options.h"
#include "util/result.h"

namespace make_manifest {

// The exit statuses, as the manual page gives them.
enum ExitStatus : int {
  kWritten = 0,  // the manifest is written
  kFailed = 1,   // no manifest was made: a key, a file or the write failed
  kUsage = 2,    // the command line or the environment is unusable
};

// The sequence number when --sequence is not given: SOURCE_DATE_EPOCH
// where it is set and not empty (sourceDateEpoch), else now, the time in
// seconds since the epoch; an error when SOURCE_DATE_EPOCH is no sequence.
util::Result<uint64_t> DefaultSequence(const char* sourceDateEpoch, int64_t now);

// Loads the key (wiping options.passphrase, hiding a PIN in
// options.keyFile), digests the tree, signs and
// writes the manifest; diagnostics, prefixed "sealwright-manifest: ", go to
// standard error.
ExitStatus MakeManifest(Options& options, uint64_t sequence);

}  // namespace make_manifest

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_MANIFEST_MAKE_H_
