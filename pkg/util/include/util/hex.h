// Hexadecimal text: lower-case out, either case in.
#ifndef SEALWRIGHT_PKG_UTIL_HEX_H_
#define SEALWRIGHT_PKG_UTIL_HEX_H_

#include <string>
#include <string_view>
#include "util/result.h"

namespace util {

// The lower-case digits, by value: the one table every hex writer uses.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value of a digit 0-9, a-f or A-F; -1 for any other byte.
int HexDigitValue(char c);

// Two lower-case digits per byte, high four bits first.
std::string HexEncode(std::string_view bytes);

// Whether hex is HexEncode(bytes), found without making it.
bool IsHexOf(std::string_view hex, std::string_view bytes);

// Decodes pairs of digits 0-9, a-f, A-F. The first byte that is no digit is
// reported, scanning from the left; otherwise an odd count is reported.
Result<std::string> HexDecode(std::string_view text);

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_HEX_H_
