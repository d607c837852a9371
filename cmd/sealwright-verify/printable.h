// Paths and manifest lines as the gate prints them.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_PRINTABLE_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_PRINTABLE_H_

#include "util/printable.h"

namespace gate {

// Paths and manifest lines are printed as pkg/util/printable prints them,
// which the manifest command shares.
using util::PrintableLine;
using util::PrintablePath;

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_PRINTABLE_H_
