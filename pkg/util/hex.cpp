#include "pkg/util/hex.h"

#include <cstdio>

namespace util {
namespace {

int digitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexEncode(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 0x0f];
  }
  return out;
}

std::pair<std::string, Error> HexDecode(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (digitValue(c) < 0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "invalid hex digit 0x%02x at offset %zu", c, i);
      return {std::string(), Error::New(buf)};
    }
  }
  if (text.size() % 2 != 0) {
    return {std::string(), Error::New("odd length hex string")};
  }
  std::string out(text.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = digitValue(static_cast<unsigned char>(text[2 * i]));
    int lo = digitValue(static_cast<unsigned char>(text[2 * i + 1]));
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  return {std::move(out), Error()};
}

}  // namespace util
