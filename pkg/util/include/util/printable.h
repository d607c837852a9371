// Text that goes into a line of output, made safe to print: a name can end,
// forge or garble no line, whatever bytes it holds.
#ifndef SEALWRIGHT_PKG_UTIL_PRINTABLE_H_
#define SEALWRIGHT_PKG_UTIL_PRINTABLE_H_

#include <optional>
#include <string>
#include <string_view>

namespace util {

// What is escaped beyond the controls, which always are.
struct EscapeRules {
  // "\" as "\\", so that a printed text reads back to one name only.
  bool backslash = false;
  // Bytes that start no well-formed UTF-8 sequence as "\xNN".
  bool invalidUtf8 = false;
  // U+2028 and U+2029, which some readers take as line breaks.
  bool lineSeparators = false;
};

// text with the C0 controls and DEL escaped ("\n", "\t", "\r", else
// "\x01", "\x7f") and the C1 controls in their UTF-8 form (U+0080 to
// U+009F, "\xc2\x85") as "\u0085"; with rules, more as they say. Every
// other byte is kept as it is, invalid UTF-8 included unless rules say
// otherwise:
//
//   "x\ny"        -> "x\ny"      (a backslash and an n)
//   "a\x1b[0m"    -> "a\x1b[0m"
//   "caf\xe9"     -> "caf\xe9"   (kept: one byte 0xe9)
std::string EscapeControls(std::string_view text, EscapeRules rules = {});

// What PrintablePath escapes beyond the controls, wherever a path stands.
inline constexpr EscapeRules kPathRules = {
    .backslash = true, .invalidUtf8 = true, .lineSeparators = true};

// A path as the gate's report and the manifest print it: every byte that
// could end, forge or garble a line escaped, so that a file name can never
// pass for another line:
//
//   "a\b"            -> "a\\b"
//   "\x01", "\x7f"   -> "\x01", "\x7f"
//   "caf\xe9"        -> "caf\xe9"   (invalid UTF-8, byte by byte)
//   "\u0085"         -> "\u0085"    (C1 controls, and U+2028 and U+2029)
//   "#x"             -> "\x23x"     (a leading "#", which a manifest skips)
//
// Valid UTF-8 otherwise passes as it is. Different paths give different
// texts, so a manifest can list the printed form.
std::string PrintablePath(std::string_view path);

// Whether path is ASCII that PrintablePath gives back as it is, and so the
// printed form of itself alone. A quick look: false for anything past
// ASCII, even valid UTF-8 that prints as it is too.
bool PrintsAsItIs(std::string_view path);

// The path that printed was made from, when PrintablePath gives printed
// for it: nothing when printed holds an escape that is not one of its own
// or a byte it would have escaped, so that one text names one path only.
std::optional<std::string> ReadPrintedPath(std::string_view printed);

// A manifest's line as a report shows it: as it stands when it is printed
// text already (nothing in it but backslashes would be escaped), else
// escaped whole as PrintablePath escapes a path, so that no byte of a
// manifest reaches the terminal raw:
//
//   "rel/a\\nb.audit" -> "rel/a\\nb.audit"   (a printed path)
//   "rel/\r\x1b[2K"   -> "rel/\\r\\x1b[2K"  (a raw CR and ESC)
std::string PrintableLine(std::string_view line);

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_PRINTABLE_H_
