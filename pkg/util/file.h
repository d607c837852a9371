// Whole-file reading.
#ifndef SEALWRIGHT_UTIL_FILE_H_
#define SEALWRIGHT_UTIL_FILE_H_

#include <string>
#include <utility>

#include "pkg/util/buffer.h"
#include "pkg/util/error.h"

namespace util {

// Reads the whole file at path in as few reads as its size allows. Errors
// read "open path: reason" or "read path: reason"; a file that does not fit
// in memory is "read path: cannot allocate memory".
std::pair<Buffer, Error> ReadFile(const std::string& path);

}  // namespace util

#endif  // SEALWRIGHT_UTIL_FILE_H_
