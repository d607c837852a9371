#include "held_signals.h"

#include <pthread.h>

#include <initializer_list>

namespace fs {

HeldSignals::HeldSignals() {
  sigset_t set;
  sigemptyset(&set);
  // What POSIX and the systems we run on end a process with by default;
  // SIGXFSZ too, although the tool ignores it, should a caller not.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                  SIGXFSZ, SIGVTALRM, SIGPROF}) {
    sigaddset(&set, sig);
  }
#if defined(SIGPOLL)
  sigaddset(&set, SIGPOLL);
#endif
#if defined(SIGPWR)
  sigaddset(&set, SIGPWR);
#endif
#if defined(SIGSTKFLT)
  sigaddset(&set, SIGSTKFLT);
#endif
#if defined(SIGEMT)
  sigaddset(&set, SIGEMT);
#endif
#if defined(SIGLOST)
  sigaddset(&set, SIGLOST);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  // Real-time signals end a process by default too.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
  held_ = ::pthread_sigmask(SIG_BLOCK, &set, &before_) == 0;
}

void HeldSignals::release() {
  if (held_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  held_ = false;
}

}  // namespace fs
