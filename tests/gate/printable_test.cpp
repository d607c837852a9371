// Printed paths: one line each, and different paths never print the same.
#include "sealwright-verify/printable.h"
#include "util/printable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using util::PrintablePath;
using util::ReadPrintedPath;

TEST(PrintablePath, Escapes) {
  struct Case {
    const char* name;
    std::string path;
    std::string printed;
  } cases[] = {
      {"plain ASCII", "rel/a b-c.audit", "rel/a b-c.audit"},
      {"backslash", "a\\b", "a\\\\b"},
      {"line feed, tab, CR", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"other controls", std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"valid UTF-8 kept", "caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x94\x92",
       "caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x94\x92"},
      {"lone continuation byte", "a\x80", "a\\x80"},
      {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"truncated sequence", "\xe2\x82", "\\xe2\\x82"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"overlong three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"C1 control NEL",
       "a\xc2\x85"
       "b",
       "a\\u0085b"},
      {"line separator",
       "a\xe2\x80\xa8"
       "b",
       "a\\u2028b"},
      {"paragraph separator", "\xe2\x80\xa9", "\\u2029"},
      {"an escape's own text", "a\\nb", "a\\\\nb"},
      {"first C1 control", "\xc2\x80", "\\u0080"},
      {"last C1 control", "\xc2\x9f", "\\u009f"},
      {"first code point after the C1 controls", "\xc2\xa0", "\xc2\xa0"},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", "\\xf0\\x8f\\xbf\\xbf"},
      {"leading hash, a comment in a manifest", "#x.audit", "\\x23x.audit"},
      {"hash further on", "a/#x #y", "a/#x #y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintablePath(c.path), c.printed) << c.name;
    if (util::PrintsAsItIs(c.path)) {
      EXPECT_EQ(c.printed, c.path) << c.name;
    }
  }
}

// Every path of up to two bytes, and a few longer ones around the escapes,
// prints differently and without a raw control byte; PrintsAsItIs says
// which ASCII ones print as they are.
TEST(PrintablePath, IsOneToOneAndOneLine) {
  std::set<std::string> paths;
  std::set<std::string> printed;
  auto add = [&](const std::string& path) {
    std::string text = PrintablePath(path);
    for (unsigned char c : text) ASSERT_TRUE(c >= 0x20 && c != 0x7f) << text;
    // The quick look agrees with printing for ASCII, and says no more
    // past it.
    const bool ascii = std::all_of(path.begin(), path.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    ASSERT_EQ(util::PrintsAsItIs(path), ascii && text == path) << text;
    paths.insert(path);
    printed.insert(text);
  };
  for (int a = 0; a < 256; ++a) {
    add(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) add(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  for (const char* path :
       {"\\x41", "\\u0085", "a\xc2\x85", "\\\\n", "\xe2\x80\xa8", "#", "\\x23"}) {
    add(path);
  }
  EXPECT_EQ(printed.size(), paths.size());
}

// Reading back gives the very path for every printed text, and nothing for
// a text the printer never writes, so a manifest line names one file only.
TEST(ReadPrintedPath, ReadsBackWhatWasPrintedOnly) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string path{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(ReadPrintedPath(PrintablePath(path)), path);
    }
  }
  struct Case {
    const char* name;
    std::string text;
  } refused[] = {
      {"an escape of a plain letter", "\\x41"},
      {"an escape of valid UTF-8", "caf\\u00e9"},
      {"upper-case hex", "\\x1F"},
      {"an unknown escape", "a\\qb"},
      {"a lone backslash at the end", "a\\"},
      {"short hex", "\\x1"},
      {"a raw control byte", "a\x01"},
      {"a raw line feed", "a\nb"},
      {"a raw invalid byte", "caf\xe9"},
      {"a raw C1 control", "a\xc2\x85"},
      {"a raw leading hash", "#x"},
  };
  for (const Case& c : refused) EXPECT_EQ(ReadPrintedPath(c.text), std::nullopt) << c.name;
}

// Missing lines: a manifest's printed paths show as written; a line with
// a byte no printed path holds is escaped whole.
TEST(PrintableLine, EscapesOnlyWhatIsNotPrintedText) {
  struct Case {
    const char* name;
    std::string line;
    std::string shown;
  } cases[] = {
      {"plain", "rel/a.audit", "rel/a.audit"},
      {"printed escapes", "rel/a\\nb\\x23\\\\.audit", "rel/a\\nb\\x23\\\\.audit"},
      {"valid UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"raw CR and ESC forging a line", "rel/x\r\x1b[2Kok         rel/y",
       "rel/x\\r\\x1b[2Kok         rel/y"},
      {"raw byte beside a backslash", "a\\b\x01", "a\\\\b\\x01"},
      {"C1 control", "a\xc2\x9b", "a\\u009b"},
  };
  for (const Case& c : cases) EXPECT_EQ(gate::PrintableLine(c.line), c.shown) << c.name;
}

}  // namespace
