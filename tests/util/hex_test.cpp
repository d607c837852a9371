/*
 * Checks hex conversion in both directions. Encoding writes lower case only and IsHexOf accepts
 * just that form, while decoding takes either case and says what is wrong with bad input.
 */
#include "util/hex.h"

#include <gtest/gtest.h>

namespace {

TEST(Hex, EncodesLowerCaseHighNibbleFirst) {
  // The length is passed because the last byte is NUL; without it the string would stop after
  // three bytes.
  EXPECT_EQ(util::HexEncode(std::string("\x0a\x1b\xff\x00", 4)), "0a1bff00");
  EXPECT_EQ(util::HexEncode(""), "");
}

TEST(Hex, IsHexOfComparesWithTheLowerCaseEncoding) {
  const std::string bytes("\x0a\x1b\xff\x00", 4);
  EXPECT_TRUE(util::IsHexOf("0a1bff00", bytes));
  EXPECT_TRUE(util::IsHexOf("", ""));
  EXPECT_FALSE(util::IsHexOf("0a1bFF00", bytes));    // upper case is never written
  EXPECT_FALSE(util::IsHexOf("0a1bff01", bytes));    // the last digit
  EXPECT_FALSE(util::IsHexOf("1a1bff00", bytes));    // the first
  EXPECT_FALSE(util::IsHexOf("0a1bff", bytes));      // too short
  EXPECT_FALSE(util::IsHexOf("0a1bff0000", bytes));  // too long
}

TEST(Hex, DecodesEitherCase) {
  util::Result<std::string> bytes = util::HexDecode("D4e5F6");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, "\xd4\xe5\xf6");
}

TEST(Hex, ReportsFirstBadByteBeforeOddLength) {
  EXPECT_EQ(util::HexDecode("0a1").error().message(), "odd length hex string");
  // "0g1" is both odd in length and has a bad digit; the digit, 0x67, is the one reported.
  util::Error bad = util::HexDecode("0g1").error();
  ASSERT_TRUE(bad);
  EXPECT_NE(bad.message().find("0x67"), std::string::npos) << bad.message();
  // The offset counts characters from 0, and a control character is shown by its code.
  EXPECT_EQ(util::HexDecode("0a\r").error().message(), "invalid hex digit 0x0d at offset 2");
  EXPECT_EQ(util::HexDecode("0aG0").error().message(), "invalid hex digit 0x47 at offset 2");
}

}  // namespace
