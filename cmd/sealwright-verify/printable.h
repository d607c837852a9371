// Paths and manifest lines as the gate prints them.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_PRINTABLE_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_PRINTABLE_H_

#include <string>
#include <string_view>

#include "util/error.h"
#include "util/printable.h"

namespace gate {

// Paths and manifest lines are printed as pkg/util/printable prints them,
// which the manifest command shares.
using util::PrintableLine;
using util::PrintablePath;

// A reason as the report prints it: each path it names escaped as
// PrintablePath escapes it, the words around them as they are (the tool's
// and the system's, which hold nothing it would escape). A path within a
// reason begins no line, so a "#" at its start is kept:
//
//   open a\nb.audit: permission denied   (a path with a line feed)
//   open #x.audit: permission denied     (PrintablePath gives \x23x.audit)
//
// Should words ever hold a raw name, their controls are escaped still, so
// that no reason can end or forge a line; on the escaped paths that is a
// no-op.
inline std::string PrintableReason(const util::Error& reason) {
  return util::EscapeControls(reason.Render(
      [](std::string_view path) { return util::EscapeControls(path, util::kPathRules); }));
}

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_PRINTABLE_H_
