#include <variant>

#include "common/process.h"
#include "sealwright/run.h"
#include "sealwright/startup.h"

int main(int argc, char** argv) {
  // A log reader that went away must not stop the run, nor a file size
  // limit: the one write that exceeds it fails, the file is reported and no
  // temporary file is left behind. The passphrase comes with the arguments.
  common::SetUpProcess(common::Secrets::kHeld);

  auto started = sealwright::Start(argc, argv);
  auto* run = std::get_if<sealwright::Prepared>(&started);
  if (run == nullptr) return std::get_if<sealwright::ExitStatus>(&started)->code;
  sealwright::Counts counts;
  if (auto* signer = std::get_if<sign::Signer>(&run->key)) {
    counts =
        sealwright::Run(run->options, run->files, *signer, run->output ? &*run->output : nullptr);
  } else {
    counts = sealwright::Run(run->options, run->files, *std::get_if<sign::Verifier>(&run->key));
  }
  sealwright::LogSummary(run->options, run->files, counts);
  return 0;
}
