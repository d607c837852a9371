#include "pkg/util/printable.h"

#include <cstddef>
#include <cstdint>

namespace util {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

void appendCodePoint(std::string& out, uint32_t cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xf];
}

// The length of the well-formed UTF-8 sequence of two or more bytes at the
// start of s, and its code point; 0 when the bytes are none (overlong
// forms, surrogates and values past U+10FFFF included).
size_t sequenceAt(std::string_view s, uint32_t* cp) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = at(0);
  size_t length = 0;
  uint32_t min = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, min = 0x80, *cp = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, min = 0x800, *cp = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, min = 0x10000, *cp = lead & 0x07;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xc0) != 0x80) return 0;
    *cp = (*cp << 6) | (at(i) & 0x3f);
  }
  if (*cp < min || *cp > 0x10ffff || (*cp >= 0xd800 && *cp <= 0xdfff)) return 0;
  return length;
}

// Code points that some terminals and readers take as line breaks or
// controls although they are valid text.
bool mustEscape(uint32_t cp) { return (cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029; }

}  // namespace

std::string PrintablePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    unsigned char byte = static_cast<unsigned char>(path[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      if (byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      switch (byte) {
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        default:
          appendByte(out, byte);
          break;
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t length = sequenceAt(path.substr(i), &cp);
    if (length == 0) {
      appendByte(out, byte);
      ++i;
    } else {
      if (mustEscape(cp)) {
        appendCodePoint(out, cp);
      } else {
        out.append(path.substr(i, length));
      }
      i += length;
    }
  }
  return out;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the printer writes lower case only
}

// The value of the count hex digits at text[at], or -1.
long hexAt(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return -1;
  long value = 0;
  for (size_t i = 0; i < count; ++i) {
    int d = hexValue(text[at + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

}  // namespace

std::optional<std::string> ReadPrintedPath(std::string_view printed) {
  std::string path;
  path.reserve(printed.size());
  for (size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] != '\\') {
      path += printed[i];
      continue;
    }
    if (++i == printed.size()) return std::nullopt;
    switch (printed[i]) {
      case '\\':
        path += '\\';
        break;
      case 'n':
        path += '\n';
        break;
      case 't':
        path += '\t';
        break;
      case 'r':
        path += '\r';
        break;
      case 'x': {
        long byte = hexAt(printed, i + 1, 2);
        if (byte < 0) return std::nullopt;
        path += static_cast<char>(byte);
        i += 2;
        break;
      }
      case 'u': {
        long cp = hexAt(printed, i + 1, 4);
        if (cp < 0) return std::nullopt;
        appendUtf8(path, static_cast<uint32_t>(cp));
        i += 4;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // Printing is one to one, so the text is the printed form of this path
  // exactly when printing it again gives the same text back: that refuses
  // raw bytes the printer escapes and escapes it never writes ("\x41").
  if (PrintablePath(path) != printed) return std::nullopt;
  return path;
}

}  // namespace util
