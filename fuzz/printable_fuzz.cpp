// Printed paths, read back by a plain unescaper written from the escape
// rules alone: the printed text must be one line of valid UTF-8 without a
// control character, and must read back to the very path. The log's form,
// which escapes the controls alone, must leave none and keep what it
// printed when printed again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scratch.h"
#include "util/printable.h"

namespace {

using fuzzing::Check;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the printer writes lower case only
}

// The value of the count hex digits at text[at], or -1.
long hexAt(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return -1;
  long value = 0;
  for (size_t i = 0; i < count; ++i) {
    int d = hexDigit(text[at + i]);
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

// Reads printed text back into the path; false on an escape it cannot read.
bool unescape(std::string_view text, std::string* path) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *path += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        *path += '\\';
        break;
      case 'n':
        *path += '\n';
        break;
      case 't':
        *path += '\t';
        break;
      case 'r':
        *path += '\r';
        break;
      case 'x': {
        long byte = hexAt(text, i + 1, 2);
        if (byte < 0) return false;
        *path += static_cast<char>(byte);
        i += 2;
        break;
      }
      case 'u': {
        long cp = hexAt(text, i + 1, 4);
        if (cp < 0) return false;
        appendUtf8(*path, static_cast<uint32_t>(cp));
        i += 4;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Well-formed UTF-8 by the table of the Unicode standard (its Table 3-7).
bool validUtf8(std::string_view s) {
  auto in = [](unsigned char c, int lo, int hi) { return c >= lo && c <= hi; };
  for (size_t i = 0; i < s.size();) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    size_t left = s.size() - i;
    if (b(0) <= 0x7f) {
      i += 1;
    } else if (in(b(0), 0xc2, 0xdf) && left >= 2 && in(b(1), 0x80, 0xbf)) {
      i += 2;
    } else if (left >= 3 &&
               ((b(0) == 0xe0 && in(b(1), 0xa0, 0xbf)) ||
                (in(b(0), 0xe1, 0xec) && in(b(1), 0x80, 0xbf)) ||
                (b(0) == 0xed && in(b(1), 0x80, 0x9f)) ||
                (in(b(0), 0xee, 0xef) && in(b(1), 0x80, 0xbf))) &&
               in(b(2), 0x80, 0xbf)) {
      i += 3;
    } else if (left >= 4 &&
               ((b(0) == 0xf0 && in(b(1), 0x90, 0xbf)) ||
                (in(b(0), 0xf1, 0xf3) && in(b(1), 0x80, 0xbf)) ||
                (b(0) == 0xf4 && in(b(1), 0x80, 0x8f))) &&
               in(b(2), 0x80, 0xbf) && in(b(3), 0x80, 0xbf)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  std::string printed = util::PrintablePath(path);
  for (unsigned char c : printed) Check(c >= 0x20 && c != 0x7f, "control byte printed");
  Check(validUtf8(printed), "printed text is not valid UTF-8");
  Check(printed.find("\xc2\x85") == std::string::npos &&
            printed.find("\xe2\x80\xa8") == std::string::npos &&
            printed.find("\xe2\x80\xa9") == std::string::npos,
        "a line break of Unicode printed");
  Check(printed.empty() || printed[0] != '#', "printed text reads as a manifest comment");
  std::string back;
  Check(unescape(printed, &back), "printed text does not read back");
  Check(back == path, "printed text reads back to another path");

  std::string logged = util::EscapeControls(path);
  for (size_t i = 0; i < logged.size(); ++i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(logged[k]); };
    Check(at(i) >= 0x20 && at(i) != 0x7f, "control byte logged");
    Check(!(at(i) == 0xc2 && i + 1 < logged.size() && at(i + 1) >= 0x80 && at(i + 1) <= 0x9f),
          "C1 control logged");
  }
  Check(util::EscapeControls(logged) == logged, "logged text changes when logged again");
  // A missing line shows printed text as it is, and anything else escaped.
  Check(util::PrintableLine(printed) == printed, "printed text escaped again as a line");
  const std::string line = util::PrintableLine(path);
  Check(line == path || line == printed, "a line shown neither as it is nor escaped");
  for (unsigned char c : line) Check(c >= 0x20 && c != 0x7f, "control byte in a shown line");
  return 0;
}
