#include "common/process.h"

#include <csignal>

#include "util/core_dump.h"
#include "util/standard_descriptors.h"

namespace common {

void SetUpProcess(Secrets secrets) {
  // First: no file opened later may land on a standard descriptor, where a
  // log line or a report would be written into it.
  util::ReserveStandardDescriptors();
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (secrets == Secrets::kHeld) util::DisableCoreDumps();
}

}  // namespace common
