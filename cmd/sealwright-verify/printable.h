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
//   "#x"             -> "\x23x"     (a leading "#", which a manifest skips)
//
// Valid UTF-8 otherwise passes as it is. Different paths give different
// texts, so a manifest can list the printed form.
std::string PrintablePath(std::string_view path);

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
