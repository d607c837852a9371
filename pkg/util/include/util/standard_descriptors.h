// Start-up care for the three standard descriptors.
#ifndef SEALWRIGHT_PKG_UTIL_STANDARD_DESCRIPTORS_H_
#define SEALWRIGHT_PKG_UTIL_STANDARD_DESCRIPTORS_H_

namespace util {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later lands on one of them: a log line or a report would
// then be written into that file.
void ReserveStandardDescriptors();

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_STANDARD_DESCRIPTORS_H_
