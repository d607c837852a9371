// File-system errors in the form "op path: reason".
#ifndef SEALWRIGHT_PKG_UTIL_SYSERR_H_
#define SEALWRIGHT_PKG_UTIL_SYSERR_H_

#include <string>

#include "util/error.h"

namespace util {

// The system's reason for errno, starting with a lower-case letter.
std::string Reason(int errnum);

// "op path: reason" for a failed system call on path; errnum() gives errnum.
Error SysError(const std::string& op, const std::string& path, int errnum);

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_SYSERR_H_
