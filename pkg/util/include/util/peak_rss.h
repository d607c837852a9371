// The peak resident set size that getrusage reports, in one unit
// everywhere: Linux counts ru_maxrss in KiB, macOS in bytes.
#ifndef SEALWRIGHT_PKG_UTIL_PEAK_RSS_H_
#define SEALWRIGHT_PKG_UTIL_PEAK_RSS_H_

#include <sys/resource.h>

namespace util {

// The peak resident set size in usage, in KiB.
inline long PeakRssKiB(const struct rusage& usage) {
#if defined(__APPLE__)
  return static_cast<long>(usage.ru_maxrss / 1024);
#else
  return static_cast<long>(usage.ru_maxrss);
#endif
}

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_PEAK_RSS_H_
