// Keeping the process's memory out of core dumps.
#ifndef SEALWRIGHT_PKG_UTIL_CORE_DUMP_H_
#define SEALWRIGHT_PKG_UTIL_CORE_DUMP_H_

namespace util {

// Turns core dumps off for the rest of the process: the core size limit to
// zero and, on Linux, the process marked not dumpable. Call it before any
// secret (a passphrase, a private key) is in memory.
void DisableCoreDumps();

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_CORE_DUMP_H_
