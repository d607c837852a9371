// Paths as the gate prints them: one line each, whatever bytes the name has.
#ifndef SEALWRIGHT_CMD_GATE_PRINTABLE_H_
#define SEALWRIGHT_CMD_GATE_PRINTABLE_H_

#include <string>
#include <string_view>

namespace gate {

// The path with every byte that could end, forge or garble a line escaped,
// so that a file name can never pass for another report line:
//
//   "a\b"            -> "a\\b"
//   "x\ny"           -> "x\ny"      (a backslash and an n)
//   "\x01", "\x7f"   -> "\x01", "\x7f"
//   "caf\xe9"        -> "caf\xe9"   (invalid UTF-8, byte by byte)
//   "\u0085"         -> "\u0085"    (C1 controls, and U+2028 and U+2029)
//
// Valid UTF-8 otherwise passes as it is. Different paths give different
// texts, so a manifest can list the printed form.
std::string PrintablePath(std::string_view path);

}  // namespace gate

#endif  // SEALWRIGHT_CMD_GATE_PRINTABLE_H_
