#include "util/syserr.h"

#include <cctype>
#include <cstring>

namespace util {

std::string Reason(int errnum) {
  std::string reason = std::strerror(errnum);
  // Platforms capitalise their reasons; messages here are lower-case.
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return reason;
}

Error SysError(const std::string& op, const std::string& path, int errnum) {
  return Error::SystemOnPath(op, path, errnum, Reason(errnum));
}

}  // namespace util
