// sealwright-verify: the release gate. Exits 0 only when every gathered
// file is a signed audit file that verifies under the policy.
#include <unistd.h>

#include <string>
#include <variant>

#include "common/command_line.h"
#include "common/process.h"
#include "sealwright-verify/gate.h"
#include "sealwright-verify/options.h"
#include "sealwright-verify/report.h"
#include "sealwright-verify/sink.h"

int main(int argc, char** argv) {
  // A reader that went away, or a report that outgrows the file size limit,
  // shows as a failed write, which fails the run with status 2 and says why,
  // rather than killing it by a signal. The gate reads public keys only, so
  // core dumps stay as the system has them, for a crash to be looked into.
  common::SetUpProcess(common::Secrets::kNone);

  gate::Sink out(STDOUT_FILENO);
  gate::Sink err(STDERR_FILENO);
  const std::string programName = common::ProgramName(argc, argv, "sealwright-verify");

  gate::ParsedOptions parsed = gate::ParseOptions(argc, argv);
  if (auto* usage = std::get_if<gate::UsageError>(&parsed)) {
    if (gate::AsksForJson(argc, argv)) {
      out.Write(gate::JsonFailure(usage->message));
      static_cast<void>(out.Flush());
    }
    err.Write(common::UsageErrorText("sealwright-verify", programName, usage->message));
    return gate::kTrouble;
  }
  if (std::holds_alternative<gate::ShowHelp>(parsed)) {
    out.Write(gate::HelpText(programName));
    return out.Flush() ? gate::kTrouble : gate::kPassed;
  }
  if (std::holds_alternative<gate::ShowVersion>(parsed)) {
    // One version for the whole product: the gate ships with the tool.
    out.Write(common::VersionLine("sealwright-verify"));
    return out.Flush() ? gate::kTrouble : gate::kPassed;
  }
  return gate::RunGate(std::get<gate::Options>(parsed), out, err);
}
