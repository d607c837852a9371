#include "util/printable.h"

#include <cstddef>
#include <cstdint>

#include "util/hex.h"
#include "util/utf8.h"

namespace util {
namespace {

void appendByte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xf];
}

void appendCodePoint(std::string& out, char32_t cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(cp >> shift) & 0xf];
}

bool mustEscape(char32_t cp, const EscapeRules& rules) {
  if (cp >= 0x80 && cp <= 0x9f) return true;
  return rules.lineSeparators && (cp == 0x2028 || cp == 0x2029);
}

// Whether text can be kept as it is: the common case, checked first so that
// a plain name costs one pass and no copy-by-byte.
bool plain(std::string_view text, const EscapeRules& rules) {
  for (unsigned char byte : text) {
    if (byte < 0x20 || byte == 0x7f || (rules.backslash && byte == '\\')) return false;
    // 0xc2 leads every C1 control; any byte past ASCII may be invalid or a
    // separator, which only the slow path tells apart.
    if (byte == 0xc2 || (byte >= 0x80 && (rules.invalidUtf8 || rules.lineSeparators))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string EscapeControls(std::string_view text, EscapeRules rules) {
  if (plain(text, rules)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      if (byte == '\\' && rules.backslash) out += '\\';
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
    char32_t cp = 0;
    size_t length = DecodeUtf8(text.substr(i), &cp);
    if (length == 0) {
      if (rules.invalidUtf8) {
        appendByte(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
    } else {
      if (mustEscape(cp, rules)) {
        appendCodePoint(out, cp);
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
    }
  }
  return out;
}

std::string PrintablePath(std::string_view path) {
  // A names-only manifest skips a line that begins with "#" as a comment:
  // a path printed so would drop out of the manifest that --list makes.
  if (!path.empty() && path.front() == '#')
    return "\\x23" + EscapeControls(path.substr(1), kPathRules);
  return EscapeControls(path, kPathRules);
}

bool PrintsAsItIs(std::string_view path) {
  return (path.empty() || path.front() != '#') && plain(path, kPathRules);
}

namespace {

// The value of the count hex digits at text[at], or -1. Upper-case digits
// are read too; the printer writes none, so the check that printing the
// path again gives printed back refuses them.
long hexAt(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return -1;
  long value = 0;
  for (size_t i = 0; i < count; ++i) {
    int d = HexDigitValue(text[at + i]);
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
  // raw bytes the printer escapes, and escapes it never writes ("\x41").
  if (PrintablePath(path) != printed) return std::nullopt;
  return path;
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

}  // namespace util
