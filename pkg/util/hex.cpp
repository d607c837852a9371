#include "util/hex.h"

#include <array>
#include <cstdio>

namespace util {
namespace {

// The value of each byte as a hex digit, or -1.
constexpr std::array<signed char, 256> kDigitValues = [] {
  std::array<signed char, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<signed char>(c - 'A' + 10);
  return values;
}();

Error badDigit(std::string_view text, size_t i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "invalid hex digit 0x%02x at offset %zu",
                static_cast<unsigned char>(text[i]), i);
  return Error::New(buf);
}

}  // namespace

int HexDigitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

std::string HexEncode(std::string_view bytes) {
  std::string out(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kHexDigits[b >> 4];
    out[2 * i + 1] = kHexDigits[b & 0x0f];
  }
  return out;
}

bool IsHexOf(std::string_view hex, std::string_view bytes) {
  if (hex.size() != bytes.size() * 2) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (hex[2 * i] != kHexDigits[b >> 4] || hex[2 * i + 1] != kHexDigits[b & 0x0f]) return false;
  }
  return true;
}

// One pass, pair by pair from the left, so the first bad byte is still the
// one reported; a lone last digit makes the length odd.
Result<std::string> HexDecode(std::string_view text) {
  std::string out(text.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigitValue(text[2 * i]), lo = HexDigitValue(text[2 * i + 1]);
    if ((hi | lo) < 0) return badDigit(text, hi < 0 ? 2 * i : 2 * i + 1);
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  if (text.size() % 2 != 0) {
    if (HexDigitValue(text.back()) < 0) return badDigit(text, text.size() - 1);
    return Error::New("odd length hex string");
  }
  return out;
}

}  // namespace util
