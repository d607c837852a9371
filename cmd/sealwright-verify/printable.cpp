#include "cmd/sealwright-verify/printable.h"

#include "pkg/util/printable.h"

namespace gate {

std::string PrintablePath(std::string_view path) {
  constexpr util::EscapeRules kRules{
      .backslash = true, .invalidUtf8 = true, .lineSeparators = true};
  // A manifest line that begins with "#" is a comment: a path printed so
  // would drop out of the manifest that --list makes.
  if (!path.empty() && path[0] == '#')
    return "\\x23" + util::EscapeControls(path.substr(1), kRules);
  return util::EscapeControls(path, kRules);
}

std::string PrintableLine(std::string_view line) {
  std::string printed = PrintablePath(line);
  // Escaping lengthens every byte it changes; when only the backslashes
  // grew, the line was printed text already.
  size_t backslashes = 0;
  for (char c : line) backslashes += c == '\\' ? 1 : 0;
  if (printed.size() == line.size() + backslashes) return std::string(line);
  return printed;
}

}  // namespace gate
