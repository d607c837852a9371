#include <csignal>
#include <variant>

#include "sealwright/run.h"
#include "sealwright/startup.h"
#include "util/standard_descriptors.h"

int main(int argc, char** argv) {
  util::ReserveStandardDescriptors();
  // A log reader that went away must not stop the run.
  std::signal(SIGPIPE, SIG_IGN);
  // Nor a file size limit: the one write that exceeds it fails, the file is
  // reported and no temporary file is left behind.
  std::signal(SIGXFSZ, SIG_IGN);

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
