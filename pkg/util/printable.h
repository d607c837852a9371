// Paths as the commands print them: one line each, whatever bytes the name
// has; the gate's report and the manifest write them so.
#ifndef SEALWRIGHT_UTIL_PRINTABLE_H_
#define SEALWRIGHT_UTIL_PRINTABLE_H_

#include <optional>
#include <string>
#include <string_view>

namespace util {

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

// The path that printed was made from, when PrintablePath gives printed
// for it and for no other text: nothing when printed holds an escape that
// is not one of its own, or a byte it would have escaped.
std::optional<std::string> ReadPrintedPath(std::string_view printed);

}  // namespace util

#endif  // SEALWRIGHT_UTIL_PRINTABLE_H_
