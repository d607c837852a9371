#include "cmd/sealwright-verify/printable.h"

#include <cstddef>
#include <cstdint>

namespace gate {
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
    // A manifest line that begins with "#" is a comment: a path printed so
    // would drop out of the manifest that --list makes.
    if (i == 0 && byte == '#') {
      appendByte(out, byte);
      ++i;
      continue;
    }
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
