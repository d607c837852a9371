// A names-only manifest's lines as the gate prints them.
#ifndef SEALWRIGHT_CMD_GATE_PRINTABLE_H_
#define SEALWRIGHT_CMD_GATE_PRINTABLE_H_

#include <string>
#include <string_view>

#include "pkg/util/printable.h"

namespace gate {

// Paths are printed as util::PrintablePath prints them, which the manifest
// command shares.
using util::PrintablePath;

// A manifest's line as the report shows it: as it stands when it is
// printed text already (nothing in it but backslashes would be escaped),
// else escaped whole as PrintablePath escapes a path, so that no byte of a
// manifest reaches the terminal raw:
//
//   "rel/a\\nb.audit" -> "rel/a\\nb.audit"   (a printed path)
//   "rel/\r\x1b[2K"   -> "rel/\\r\\x1b[2K"  (a raw CR and ESC)
std::string PrintableLine(std::string_view line);

}  // namespace gate

#endif  // SEALWRIGHT_CMD_GATE_PRINTABLE_H_
