#include "cmd/sealwright-verify/printable.h"

#include "pkg/util/printable.h"

namespace gate {

std::string PrintablePath(std::string_view path) {
  return util::EscapeControls(path,
                              {.backslash = true, .invalidUtf8 = true, .lineSeparators = true});
}

}  // namespace gate
