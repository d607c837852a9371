// One run of the gate over its options.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_GATE_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_GATE_H_

#include "sealwright-verify/options.h"
#include "sealwright-verify/sink.h"

namespace gate {

// The exit statuses, as the manual page gives them.
enum ExitStatus : int {
  kPassed = 0,   // every file passed, and the manifest is satisfied
  kFailed = 1,   // some file or manifest entry failed
  kTrouble = 2,  // a usage error, or the gate could not do its work
};

// Gathers, judges and reports on every path of options; the report goes to
// out, diagnostics (prefixed "sealwright-verify: ") to err.
ExitStatus RunGate(const Options& options, Sink& out, Sink& err);

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_GATE_H_
