// Text made safe for a line of output, by the rules of the tool's log (the
// controls alone); the gate's stricter form has its own tests.
#include "util/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using util::EscapeControls;

TEST(EscapeControls, EscapesControlsAndKeepsEveryOtherByte) {
  struct Case {
    const char* name;
    std::string text;
    std::string printed;
  } cases[] = {
      {"plain ASCII", "rel/a b-c.audit", "rel/a b-c.audit"},
      {"line feed, tab, CR", "a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"other C0 controls and DEL", std::string("\x01\x1b\x1f\x7f", 4), "\\x01\\x1b\\x1f\\x7f"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"first and last C1 control", "\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
      {"U+00A0, past the C1 controls", "\xc2\xa0", "\xc2\xa0"},
      {"backslash kept", "a\\nb", "a\\nb"},
      {"valid UTF-8 kept", "caf\xc3\xa9/\xe2\x82\xac", "caf\xc3\xa9/\xe2\x82\xac"},
      {"line separator kept", "\xe2\x80\xa8", "\xe2\x80\xa8"},
      {"Latin-1 byte kept", "caf\xe9", "caf\xe9"},
      {"lone C1 byte kept", "\x9b", "\x9b"},
      {"0xc2 before no continuation", "\xc2\n", "\xc2\\n"},
      {"C1 after a broken sequence", "\xe2\xc2\x85", "\xe2\\u0085"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.text), c.printed) << c.name;
}

// Every text of up to two bytes prints without a control byte or a C1
// control, and printing it again changes nothing: a name escaped before it
// goes into a message comes out of the log as it was escaped.
TEST(EscapeControls, LeavesNoControlAndIsIdempotent) {
  auto check = [](const std::string& text) {
    std::string printed = EscapeControls(text);
    for (unsigned char c : printed) ASSERT_TRUE(c >= 0x20 && c != 0x7f) << text;
    for (size_t i = 0; i + 1 < printed.size(); ++i) {
      auto at = [&](size_t k) { return static_cast<unsigned char>(printed[k]); };
      ASSERT_FALSE(at(i) == 0xc2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9f) << text;
    }
    ASSERT_EQ(EscapeControls(printed), printed) << text;
  };
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) check(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
}

}  // namespace
