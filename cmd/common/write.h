// Unbuffered writing of whole texts to a descriptor.
#ifndef SEALWRIGHT_CMD_COMMON_WRITE_H_
#define SEALWRIGHT_CMD_COMMON_WRITE_H_

#include <string_view>

#include "util/error.h"

namespace common {

// Writes all of text to fd, retrying interrupted and short writes. The
// error of the first write that fails, with its errno (EIO for a write
// that wrote nothing), its message the system's reason alone.
util::Error WriteAll(int fd, std::string_view text);

// Writes text to standard error as WriteAll does. A failure is ignored: a
// message that cannot be written has nowhere else to go, and the exit
// status says the rest.
void WriteStderr(std::string_view text);

}  // namespace common

#endif  // SEALWRIGHT_CMD_COMMON_WRITE_H_
