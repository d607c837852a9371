// Trimming of white space: ASCII blanks, and the Unicode white space
// characters where the bytes are UTF-8. Part of key loading inside pkg/sign.
#ifndef SEALWRIGHT_PKG_SIGN_INTERNAL_WHITE_SPACE_H_
#define SEALWRIGHT_PKG_SIGN_INTERNAL_WHITE_SPACE_H_

#include <string_view>

namespace sign::internal {

// text without leading and trailing TAB, LF, VT, FF, CR, SPACE and the
// UTF-8 forms of U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000. Bytes that are not valid UTF-8 are kept.
std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace sign::internal

#endif  // SEALWRIGHT_PKG_SIGN_INTERNAL_WHITE_SPACE_H_
