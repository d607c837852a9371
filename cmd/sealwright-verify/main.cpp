// sealwright-verify: the release gate. Exits 0 only when every gathered
// file is a signed audit file that verifies under the policy.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <variant>

#include "cmd/sealwright-verify/gate.h"
#include "cmd/sealwright-verify/options.h"
#include "cmd/sealwright-verify/sink.h"
#include "cmd/sealwright/version.h"
#include "pkg/util/path.h"

namespace {

// A file opened later must never land on a standard descriptor, where the
// report would be written into it.
void reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) ::close(null);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  reserveStandardDescriptors();
  // A reader that went away shows as a failed write, which fails the run
  // with status 2 rather than killing it by a signal.
  std::signal(SIGPIPE, SIG_IGN);

  gate::Sink out(STDOUT_FILENO);
  gate::Sink err(STDERR_FILENO);
  const std::string programName =
      argc > 0 && argv[0] != nullptr ? util::BaseName(argv[0]) : "sealwright-verify";

  gate::ParsedOptions parsed = gate::ParseOptions(argc, argv);
  if (auto* usage = std::get_if<gate::UsageError>(&parsed)) {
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
