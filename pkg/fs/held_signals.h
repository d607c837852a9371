// Holding back the signals that would end the process in the middle of a
// write.
#ifndef SEALWRIGHT_PKG_FS_HELD_SIGNALS_H_
#define SEALWRIGHT_PKG_FS_HELD_SIGNALS_H_

#include <signal.h>

namespace fs {

// Holds back every signal that ends a process by default and that a process
// may block (all but SIGKILL and SIGSTOP, and the faults a process raises
// on itself, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGSYS, which must
// not be blocked), while a regular file is written, so that such a signal
// ends the process only once the write is complete or undone: no temporary
// name is left, no file half written over. Released, a signal that came
// meanwhile ends the process as it would have at once, with its usual
// status. Writes that may wait without end (a FIFO, a device) are not held,
// so that they can still be interrupted.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals() { release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  void release();

 private:
  sigset_t before_;
  bool held_ = false;
};

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_HELD_SIGNALS_H_
