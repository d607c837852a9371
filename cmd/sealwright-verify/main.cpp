// sealwright-verify: the release gate. Exits 0 only when every gathered
// file is a signed audit file that verifies under the policy.
#include <unistd.h>

#include <csignal>
#include <string>
#include <variant>

#include "sealwright-verify/gate.h"
#include "sealwright-verify/options.h"
#include "sealwright-verify/report.h"
#include "sealwright-verify/sink.h"
#include "util/path.h"
#include "util/standard_descriptors.h"
#include "util/version.h"

int main(int argc, char** argv) {
  util::ReserveStandardDescriptors();
  // A reader that went away shows as a failed write, which fails the run
  // with status 2 and says why, rather than killing it by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // So does a report that outgrows the file size limit.
  std::signal(SIGXFSZ, SIG_IGN);

  gate::Sink out(STDOUT_FILENO);
  gate::Sink err(STDERR_FILENO);
  const std::string programName =
      argc > 0 && argv[0] != nullptr ? util::BaseName(argv[0]) : "sealwright-verify";

  gate::ParsedOptions parsed = gate::ParseOptions(argc, argv);
  if (auto* usage = std::get_if<gate::UsageError>(&parsed)) {
    if (gate::AsksForJson(argc, argv)) {
      out.Write(gate::JsonFailure(usage->message));
      static_cast<void>(out.Flush());
    }
    err.Write("sealwright-verify: " + usage->message + "\nTry '" + programName +
              " --help' for more information.\n");
    return gate::kTrouble;
  }
  if (std::holds_alternative<gate::ShowHelp>(parsed)) {
    out.Write(gate::HelpText(programName));
    return out.Flush() ? gate::kTrouble : gate::kPassed;
  }
  if (std::holds_alternative<gate::ShowVersion>(parsed)) {
    // One version for the whole product: the gate ships with the tool.
    out.Write(std::string("sealwright-verify ") + sealwright::kVersion + "\n");
    return out.Flush() ? gate::kTrouble : gate::kPassed;
  }
  return gate::RunGate(std::get<gate::Options>(parsed), out, err);
}
