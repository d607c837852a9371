#include "cmd/sealwright-verify/printable.h"

#include "pkg/util/printable.h"

namespace gate {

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
