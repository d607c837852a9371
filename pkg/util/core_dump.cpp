#include "util/core_dump.h"

#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace util {

// A crash after the private key is loaded would otherwise leave its primes
// in a core file. The resource limit stops the kernel's own dumps; a core
// handler behind a pipe (systemd-coredump, apport) may dump regardless, so
// on Linux the process is also marked not dumpable, which also keeps other
// processes of the same user from attaching to it or reading its memory.
// Lowering both limits and clearing the flag are always permitted, so
// neither call has a failure to report.
void DisableCoreDumps() {
  struct rlimit none = {0, 0};
  (void)::setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace util
