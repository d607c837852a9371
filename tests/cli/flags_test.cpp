/*
 * Checks how text is quoted for display and how a flag set splits arguments into flag values and
 * positionals.
 */
#include "sealwright/flags.h"

#include <gtest/gtest.h>

namespace sealwright {
namespace {

TEST(Quote, EscapesQuotesBackslashesAndNonPrintables) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"maybe", "\"maybe\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t\n\r\x01\x7f", "\"\\t\\n\\r\\x01\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // printable UTF-8 stays
      {"\xff\xc3", "\"\\xff\\xc3\""},      // invalid UTF-8 byte by byte
      {"\xc2\x85", "\"\\u0085\""},         // a C1 control
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(FlagSet, StopsAtFirstPositionalAndKeepsTheRest) {
  bool check = false;
  std::string key;
  FlagSet set;
  set.Bool(&check, "C", "");
  set.String(&key, "k", "");
  // The last setting of a flag wins: "-C" overrides "--C=false", and the "--" after "-k" is taken
  // as its value, not as the end of flags. Parsing stops at "a", so the later "-C" and "--" stay
  // positional.
  auto r = set.Parse({"-k=", "--C=false", "-C", "-k", "--", "a", "-C", "--"});
  ASSERT_EQ(r.outcome, FlagSet::Outcome::Parsed);
  EXPECT_TRUE(check);
  EXPECT_EQ(key, "--");
  EXPECT_EQ(r.positional, (std::vector<std::string>{"a", "-C", "--"}));
}

}  // namespace
}  // namespace sealwright
