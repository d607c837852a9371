// Reading UTF-8 one character at a time, by the one rule every printer uses.
#ifndef SEALWRIGHT_PKG_UTIL_UTF8_H_
#define SEALWRIGHT_PKG_UTIL_UTF8_H_

#include <cstddef>
#include <string_view>

namespace util {

// The length of the well-formed UTF-8 sequence at the start of s (1 for an
// ASCII byte), with its code point in *cp; 0 when s starts with none: empty,
// a stray or truncated byte, an overlong form, a surrogate or a value past
// U+10FFFF.
size_t DecodeUtf8(std::string_view s, char32_t* cp);

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_UTF8_H_
