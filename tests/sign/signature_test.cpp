/*
 * Checks the parsing and printing of one signature line, then the list that holds several
 * signatures. Most tests walk a table of cases, with a trace that names the failing one. The
 * helpers sha1 and sha256 build the expected values from raw bytes, not hex digits, and give each
 * kind the tag that the parser accepts for it.
 */
#include "sign/signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/hex.h"

namespace {

using sign::Digest;
using sign::ParseSignature;
using sign::Signature;
using sign::Signatures;

// Bytes that contain a NUL must come as a std::string with an explicit length, since conversion
// from a plain literal stops at the first NUL.
Signature sha1(std::string bytes) { return {Digest::SHA1, "TRUSTED", std::move(bytes)}; }
Signature sha256(std::string bytes) {
  return {Digest::SHA256, "TRUST-RSA-SHA256", std::move(bytes)};
}

TEST(ParseSignature, AcceptsOptionalMarkerAndEitherCase) {
  // The printed form can differ from the line read: the marker is added when absent and the digits
  // become lower case, so "TRUSTED 0a1b" and "#TRUSTED 0A1B" both print as "#TRUSTED 0a1b".
  struct Case {
    std::string line;
    Digest hash;
    std::string name;
    std::string bytes;
    std::string printed;
  } cases[] = {
      {"TRUSTED 0a1b", Digest::SHA1, "TRUSTED", "\x0a\x1b", "#TRUSTED 0a1b"},
      {"#TRUSTED 0A1B", Digest::SHA1, "TRUSTED", "\x0a\x1b", "#TRUSTED 0a1b"},
      {"#TRUST-RSA-SHA256 D4e5F6", Digest::SHA256, "TRUST-RSA-SHA256", "\xd4\xe5\xf6",
       "#TRUST-RSA-SHA256 d4e5f6"},
      // No digits: no bytes, and the printed line keeps its final space.
      {"#TRUSTED ", Digest::SHA1, "TRUSTED", "", "#TRUSTED "},
      {std::string("#TRUSTED 00ff00", 15), Digest::SHA1, "TRUSTED", std::string("\0\xff\0", 3),
       "#TRUSTED 00ff00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    util::Result<Signature> parsed = ParseSignature(c.line);
    // Stops the test here, because the next line dereferences the result, which holds a signature
    // only on success.
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    const Signature& sig = *parsed;
    EXPECT_EQ(sig.hash, c.hash);
    EXPECT_EQ(sig.name, c.name);
    EXPECT_EQ(sig.bytes, c.bytes);
    EXPECT_EQ(sig.ToString(), c.printed);
  }
}

TEST(ParseSignature, ReportsFirstFailedCheck) {
  // The cases follow the order of the checks: empty line, missing space, unknown tag, space in the
  // code. The tag ends at the first space, so a line that starts with a space has an empty tag,
  // and a second space after the tag belongs to the code. Only one marker is removed, which leaves
  // "#TRUSTED" as the tag of "##TRUSTED".
  struct Case {
    std::string line;
    std::string message;
  } cases[] = {
      {"", "no signature provided"},
      {"#", "not signature provided (no space)"},
      {"#TRUSTED", "not signature provided (no space)"},
      {"#TRUSTED\t0a1b", "not signature provided (no space)"},
      {"#trusted 0a", "unknown signature type: trusted"},
      {" #TRUSTED 0a", "unknown signature type: "},
      {"##TRUSTED 0a", "unknown signature type: #TRUSTED"},
      {"\xef\xbb\xbf#TRUSTED 0a", "unknown signature type: \xef\xbb\xbf#TRUSTED"},
      // The tag is checked before the code's spaces.
      {"#XYZ 0a 1b", "unknown signature type: XYZ"},
      {"#TRUSTED 0a 1b", "space not allowed in signature code"},
      {"#TRUSTED 0a1b ", "space not allowed in signature code"},
      {"#TRUSTED  0a1b", "space not allowed in signature code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseSignature(c.line).error().message(), c.message);
  }
}

TEST(ParseSignature, WrapsHexDecoderMessage) {
  // The odd count is reported only when every byte is a digit; otherwise the
  // bad byte is, even when it is the last of an odd count.
  for (std::string code : {"0a1", "0g", "0a\r", "0a1b\r", "0a\t1", "\xc3\xa9"}) {
    SCOPED_TRACE(code);
    // The expected text comes from the decoder itself, so its wording can change without breaking
    // this test. It must not be empty, or the prefix alone would satisfy the comparison.
    std::string decoderMessage = util::HexDecode(code).error().message();
    ASSERT_FALSE(decoderMessage.empty());
    EXPECT_EQ(ParseSignature("#TRUSTED " + code).error().message(),
              "error in signature: " + decoderMessage);
  }
  // Both codes have three characters, yet one must be refused for its bad byte and the other for
  // its odd count.
  EXPECT_NE(ParseSignature("#TRUSTED 0a\r").error().message(),
            ParseSignature("#TRUSTED 0a1").error().message());
}

TEST(ParseSignature, GivesBackWhatToStringPrinted) {
  // Every byte value once, NUL included, so that each pair of hex digits is printed and read back.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // The empty signature depends on the final space that ToString prints: without it, the parser
  // would refuse the line for having no space.
  for (const Signature& s : {sha1(all), sha256(all), sha1(""), sha256(std::string(512, '\x5a'))}) {
    util::Result<Signature> back = ParseSignature(s.ToString());
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_TRUE(*back == s);
  }
}

TEST(Signature, EqualityComparesKindNameAndEveryByte) {
  Signature x = sha1("\x0a\x1b");
  Signature copy = x;
  EXPECT_TRUE(x == copy);
  copy.bytes[1] = '\x1c';  // the copy has bytes of its own
  EXPECT_EQ(x.bytes, "\x0a\x1b");
  EXPECT_FALSE(x == copy);
  EXPECT_FALSE(x == sha1("\x0a\x1c"));
  EXPECT_FALSE(x == sha1("\x0a"));
  // A trailing NUL makes the bytes differ, which a comparison that stops at NUL would not notice.
  EXPECT_FALSE(x == sha1(std::string("\x0a\x1b\0", 3)));
  EXPECT_FALSE(x == sha256("\x0a\x1b"));
  // Here only the kind differs from x, and in the next line only the name. The extra parentheses
  // keep the macro from splitting its argument at the commas inside the braces.
  EXPECT_FALSE((x == Signature{Digest::SHA256, "TRUSTED", "\x0a\x1b"}));
  EXPECT_FALSE((x == Signature{Digest::SHA1, "TRUST-RSA-SHA256", "\x0a\x1b"}));
}

TEST(Signatures, MatchesUnpairedIsOrderFreeAndUnpaired) {
  Signature a = sha1("\x01"), b = sha256("\x02"), x = sha1("\x0a"), y = sha1("\x0b");
  // Equal length is required, and each signature on the left must occur on the right, but a match
  // is not used up. So {x, x} matches {x, y}, as both find the same x, while {x, y} does not match
  // {x, x}, as y finds nothing. The sides therefore cannot be swapped. In "one and two", a is
  // found, so only the length can refuse it.
  struct Case {
    const char* what;
    Signatures lhs, rhs;
    bool equal;
  } cases[] = {
      {"both empty", {}, {}, true},
      {"empty and one", {}, {a}, false},
      {"one and two", {a}, {a, b}, false},
      {"two and one", {a, b}, {a}, false},
      {"same order", {a, b}, {a, b}, true},
      {"other order", {a, b}, {b, a}, true},
      {"duplicates match one", {x, x}, {x, y}, true},
      {"unmatched signature", {x, y}, {x, x}, false},
      {"differs in one byte", {a}, {sha1("\x03")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.lhs.MatchesUnpaired(c.rhs), c.equal);
  }
}

TEST(Signatures, GiveBackEverySignatureAsPutIn) {
  // The list packs its signatures; every field must come back whole: empty
  // and long byte strings (lengths of one, two and three length bytes), a
  // name that is not its kind's tag, the empty signature.
  const std::vector<Signature> given = {
      sha1(""),
      sha256(std::string(1, '\0')),
      sha1(std::string(127, '\x7f')),
      sha256(std::string(128, '\x80')),
      sha1(std::string(20000, '\xa5')),
      Signature{Digest::SHA1, "TRUST-RSA-SHA256", "\x0a"},
      Signature{Digest::SHA256, "", "\x0b"},
      Signature(),
  };
  Signatures list;
  for (const Signature& s : given) list.push_back(s);
  ASSERT_EQ(list.size(), given.size());
  size_t i = 0;
  for (const Signature& s : list) {
    SCOPED_TRACE(i);
    // Guards given[i] against an iterator that runs too far; the check of i after the loop catches
    // one that stops early.
    ASSERT_LT(i, given.size());
    EXPECT_EQ(s.hash, given[i].hash);
    EXPECT_EQ(s.name, given[i].name);
    EXPECT_EQ(s.bytes, given[i].bytes);
    // Access by index must agree with iteration, at every position.
    EXPECT_TRUE(list[i] == given[i]);
    ++i;
  }
  EXPECT_EQ(i, given.size());
  EXPECT_TRUE(list.MatchesUnpaired(list));
  // given[5] has the kind and byte of sha1("\x0a") but the other tag as its name, so the name
  // alone must prevent the match.
  EXPECT_FALSE(Signatures{given[5]}.MatchesUnpaired({sha1("\x0a")}))
      << "a name of its own is part of the signature";
}

TEST(Signatures, FirstOfGivesTheFirstOfKind) {
  // The SHA256 entry comes first, so the search for SHA1 has to pass over another kind, and two
  // SHA1 entries show that the earlier one, 0x0a, is returned.
  Signatures list{sha256("\xd4"), sha1("\x0a"), sha1("\x0b")};

  std::optional<Signature> first1 = list.FirstOf(Digest::SHA1);
  ASSERT_TRUE(first1.has_value());
  EXPECT_TRUE(*first1 == sha1("\x0a"));

  std::optional<Signature> first256 = list.FirstOf(Digest::SHA256);
  ASSERT_TRUE(first256.has_value());
  EXPECT_TRUE(*first256 == sha256("\xd4"));

  // No match gives an empty optional, both for a list with only the other kind and for an empty
  // list.
  EXPECT_FALSE(Signatures{sha1("\x0a")}.FirstOf(Digest::SHA256).has_value());
  EXPECT_FALSE(Signatures{}.FirstOf(Digest::SHA1).has_value());
}

}  // namespace
