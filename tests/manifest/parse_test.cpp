// Reading a manifest: the writer's form reads back, and every other form
// fails at the right line for the right reason.
#include "manifest/parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "manifest/entry_lines.h"
#include "manifest/format.h"

namespace manifest {
// Failed comparisons show the fault as the gate would.
void PrintTo(const ParseFault& fault, std::ostream* os) { *os << Describe(fault); }
}  // namespace manifest

namespace {

using manifest::Describe;
using manifest::Manifest;
using manifest::Parse;
using manifest::Parsed;
using manifest::ParseFault;
using manifest::ParseOutcome;

const std::string kId(64, 'a');
// The digests are 32 raw bytes, as Manifest holds them; kHexA and kHexB are the same values as the
// 64 digits of an entry line. Byte 0x11 prints as "11", so kHexA is 64 ones.
const std::string kDigestA(32, '\x11');
const std::string kDigestB(32, '\xfe');
const std::string kHexA = std::string(64, '1');
// Byte 0xfe prints as two different digits, so a count and one character cannot build this string;
// 32 rounds of "fe" give the 64 digits.
const std::string kHexB = []() {
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "fe";
  return hex;
}();

Manifest sample() {
  Manifest m;
  m.name = "policies";
  m.sequence = 1700000000;
  m.keyId = kId;
  m.entries = {{"a.audit", kDigestA}, {"unix/b.audit", kDigestB}};
  return m;
}

// Parse decodes the signature without verifying it, so a made-up one with an even number of
// lower-case digits serves. This one is two bytes, and the line is 23 bytes long with its line
// feed.
const std::string kSignatureLine = "#TRUST-RSA-SHA512 0a1b\n";
const std::string kHeader =
    "sealwright-manifest 1\nname policies\nsequence 1700000000\nkey " + kId + "\n";

std::string withEntries(const std::string& lines) { return kSignatureLine + kHeader + lines; }

TEST(Parse, ReadsBackWhatIsWritten) {
  const std::string text = kSignatureLine + manifest::SignedText(sample());
  // Reading back alone would still pass if writer and reader had changed together, so the written
  // text is first pinned byte for byte.
  EXPECT_EQ(text, withEntries("SHA256 (a.audit) = " + kHexA + "\nSHA256 (unix/b.audit) = " + kHexB +
                              "\n"));
  ParseOutcome outcome = Parse(text);
  // The message is evaluated when the assertion fails, and then outcome holds a ParseFault; on a
  // Parsed this std::get would throw.
  ASSERT_TRUE(std::holds_alternative<Parsed>(outcome)) << Describe(std::get<ParseFault>(outcome));
  const Parsed& parsed = std::get<Parsed>(outcome);
  EXPECT_EQ(parsed.manifest, sample());
  EXPECT_EQ(parsed.signature, std::string("\x0a\x1b"));
  // signedFrom is the offset of the first byte after the signature line's line feed, here 23,
  // where the signed text starts.
  EXPECT_EQ(parsed.signedFrom, kSignatureLine.size());
}

TEST(Parse, EdgeValuesReadBack) {
  // Some cases are the last value a rule accepts, and RefusesEveryOtherForm has the first one
  // refused: 9223372036854775807 against ...808, a name of 64 characters against 65. The path with
  // parentheses holds ") = (" itself, so a reader that split at the first ") = " would take the
  // wrong text for the digest.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"no entries", withEntries("")},
      {"sequence 0",
       kSignatureLine + "sealwright-manifest 1\nname a\nsequence 0\nkey " + kId + "\n"},
      {"largest sequence", kSignatureLine +
                               "sealwright-manifest 1\nname a\nsequence "
                               "9223372036854775807\nkey " +
                               kId + "\n"},
      {"64-character name", kSignatureLine + "sealwright-manifest 1\nname " + std::string(64, 'N') +
                                "\nsequence 1\nkey " + kId + "\n"},
      {"every name character",
       kSignatureLine + "sealwright-manifest 1\nname AZaz09._-\nsequence 1\nkey " + kId + "\n"},
      {"escaped path, spaces and parentheses",
       withEntries("SHA256 (a b) = (c\\\\d) = " + kHexA + "\n")},
      {"escaped line feed in no element", withEntries("SHA256 (caf\\xe9) = " + kHexA + "\n")},
      {"dots inside names", withEntries("SHA256 (.hidden/..x/a.) = " + kHexA + "\n")},
  };
  for (const Case& c : cases) {
    ParseOutcome outcome = Parse(c.text);
    EXPECT_TRUE(std::holds_alternative<Parsed>(outcome))
        << c.name << ": " << Describe(std::get<ParseFault>(outcome));
  }
}

TEST(Parse, RefusesEveryOtherForm) {
  const std::string entryA = "SHA256 (a.audit) = " + kHexA + "\n";
  // The path goes in unescaped, so a case writes the printed form itself: "a\\nb" puts a backslash
  // and an n in the line, while "a\x1b[2Jb" puts in the raw control byte.
  auto entry = [&](const std::string& path) { return "SHA256 (" + path + ") = " + kHexA + "\n"; };
  auto header = [&](const std::string& name, const std::string& sequence, const std::string& key) {
    return kSignatureLine + "sealwright-manifest 1\nname " + name + "\nsequence " + sequence +
           "\nkey " + key + "\n";
  };
  struct Case {
    const char* name;
    // A std::string, because one case holds a NUL. That case gives the length 15 for "SHA256
    // (a\0b) = ", since a constructor without a length would stop at the NUL.
    std::string text;
    ParseFault fault;
  } cases[] = {
      // The file as a whole.
      {"empty", "", {1, "manifest ends early, expected '#TRUST-RSA-SHA512 <signature>'"}},
      {"larger than 64 MiB",
       std::string(manifest::kMaxSize + 1, 'x'),
       {0, "manifest larger than 64 MiB"}},
      {"last line without its line feed",
       withEntries(entryA.substr(0, entryA.size() - 1)),
       {6, "no line feed at the end"}},
      {"CRLF", kSignatureLine + "sealwright-manifest 1\r\n", {2, "CR in the line"}},
      {"NUL",
       withEntries(std::string("SHA256 (a\0b) = ", 15) + kHexA + "\n"),
       {6, "NUL in the line"}},
      {"ends after the name",
       kSignatureLine + "sealwright-manifest 1\nname a\n",
       {4, "manifest ends early, expected 'sequence <N>'"}},
      // The signature line.
      {"no signature line",
       kHeader,
       {1, "'sealwright-manifest' line out of order, expected '#TRUST-RSA-SHA512 <signature>'"}},
      {"a file signature's tag",
       "#TRUST-RSA-SHA256 0a1b\n" + kHeader,
       {1, "expected '#TRUST-RSA-SHA512 <signature>'"}},
      {"upper-case signature",
       "#TRUST-RSA-SHA512 0A1B\n" + kHeader,
       {1, "signature must be an even number of lower-case hex digits"}},
      {"odd signature",
       "#TRUST-RSA-SHA512 0a1\n" + kHeader,
       {1, "signature must be an even number of lower-case hex digits"}},
      {"empty signature",
       "#TRUST-RSA-SHA512 \n" + kHeader,
       {1, "signature must be an even number of lower-case hex digits"}},
      {"two spaces",
       "#TRUST-RSA-SHA512  0a1b\n" + kHeader,
       {1, "signature must be an even number of lower-case hex digits"}},
      {"no tag",
       "TRUST-RSA-SHA512 0a1b\n" + kHeader,
       {1, "expected '#TRUST-RSA-SHA512 <signature>'"}},
      // The headers.
      {"another format version",
       kSignatureLine + "sealwright-manifest 2\n",
       {2, "expected 'sealwright-manifest 1'"}},
      {"name before the format line",
       kSignatureLine + "name a\n",
       {2, "'name' line out of order, expected 'sealwright-manifest 1'"}},
      {"sequence before the name",
       kSignatureLine + "sealwright-manifest 1\nsequence 1\n",
       {3, "'sequence' line out of order, expected 'name <NAME>'"}},
      {"key before the sequence",
       kSignatureLine + "sealwright-manifest 1\nname a\nkey " + kId + "\n",
       {4, "'key' line out of order, expected 'sequence <N>'"}},
      {"an entry before the key",
       kSignatureLine + "sealwright-manifest 1\nname a\nsequence 1\n" + entryA,
       {5, "'SHA256' line out of order, expected 'key <key id>'"}},
      {"a header among the entries",
       withEntries(entryA + "name b\n"),
       {7, "'name' line out of order, expected 'SHA256 (<path>) = <digest>'"}},
      {"a second signature line",
       withEntries(kSignatureLine),
       {6, "'#TRUST-RSA-SHA512' line out of order, expected 'SHA256 (<path>) = <digest>'"}},
      {"empty name",
       header("", "1", kId),
       {3, "name must be 1 to 64 characters from A-Za-z0-9._-"}},
      {"65-character name",
       header(std::string(65, 'n'), "1", kId),
       {3, "name must be 1 to 64 characters from A-Za-z0-9._-"}},
      {"slash in the name",
       header("a/b", "1", kId),
       {3, "name must be 1 to 64 characters from A-Za-z0-9._-"}},
      {"space in the name",
       header("a b", "1", kId),
       {3, "name must be 1 to 64 characters from A-Za-z0-9._-"}},
      {"negative sequence",
       header("a", "-1", kId),
       {4, "sequence must be a decimal integer from 0 to 9223372036854775807"}},
      {"sequence past 2^63-1",
       header("a", "9223372036854775808", kId),
       {4, "sequence must be a decimal integer from 0 to 9223372036854775807"}},
      {"sequence of twenty digits",
       header("a", "18446744073709551616", kId),
       {4, "sequence must be a decimal integer from 0 to 9223372036854775807"}},
      {"leading zero",
       header("a", "01", kId),
       {4, "sequence must be a decimal integer from 0 to 9223372036854775807"}},
      {"plus sign",
       header("a", "+1", kId),
       {4, "sequence must be a decimal integer from 0 to 9223372036854775807"}},
      {"empty sequence",
       header("a", "", kId),
       {4, "sequence must be a decimal integer from 0 to 9223372036854775807"}},
      {"upper-case key id",
       header("a", "1", std::string(64, 'A')),
       {5, "key id must be 64 lower-case hex digits"}},
      {"short key id",
       header("a", "1", std::string(63, 'a')),
       {5, "key id must be 64 lower-case hex digits"}},
      // The entries.
      {"a blank line", withEntries("\n"), {6, "expected 'SHA256 (<path>) = <digest>'"}},
      {"a comment", withEntries("# release 1\n"), {6, "expected 'SHA256 (<path>) = <digest>'"}},
      {"a names-only line", withEntries("a.audit\n"), {6, "expected 'SHA256 (<path>) = <digest>'"}},
      {"sha256sum's own form",
       withEntries(kHexA + "  a.audit\n"),
       {6, "expected 'SHA256 (<path>) = <digest>'"}},
      {"short digest",
       withEntries("SHA256 (a) = " + kHexA.substr(1) + "\n"),
       {6, "expected 'SHA256 (<path>) = <digest>'"}},
      {"upper-case digest",
       withEntries("SHA256 (a) = " + std::string(64, 'F') + "\n"),
       {6, "digest must be 64 lower-case hex digits"}},
      {"another digest kind",
       withEntries("SHA512 (a) = " + kHexA + "\n"),
       {6, "expected 'SHA256 (<path>) = <digest>'"}},
      {"empty path", withEntries(entry("")), {6, "empty path"}},
      {"absolute path", withEntries(entry("/etc/passwd")), {6, "absolute path"}},
      {"empty element", withEntries(entry("a//b")), {6, "empty path element"}},
      {"trailing slash", withEntries(entry("a/")), {6, "empty path element"}},
      {"dot element", withEntries(entry("./a")), {6, "'.' path element"}},
      {"dot-dot element", withEntries(entry("a/../../b")), {6, "'..' path element"}},
      {"lone dot-dot", withEntries(entry("..")), {6, "'..' path element"}},
      {"escaped LF", withEntries(entry("a\\nb")), {6, "NUL, CR or LF in a path"}},
      {"escaped CR", withEntries(entry("a\\rb")), {6, "NUL, CR or LF in a path"}},
      {"escaped NUL", withEntries(entry("a\\x00b")), {6, "NUL, CR or LF in a path"}},
      {"raw control byte", withEntries(entry("a\x1b[2Jb")), {6, "path not in printed form"}},
      {"raw invalid UTF-8", withEntries(entry("caf\xe9")), {6, "path not in printed form"}},
      {"raw leading #", withEntries(entry("#a")), {6, "path not in printed form"}},
      {"raw C1 control", withEntries(entry("a\xc2\x85")), {6, "path not in printed form"}},
      {"raw line separator", withEntries(entry("a\xe2\x80\xa8")), {6, "path not in printed form"}},
      {"an escape the printer never writes",
       withEntries(entry("\\x61")),
       {6, "path not in printed form"}},
      {"lone backslash", withEntries(entry("a\\b")), {6, "path not in printed form"}},
      {"duplicate path", withEntries(entryA + entryA), {7, "duplicate path"}},
      {"out of byte order", withEntries(entry("b") + entry("a")), {7, "paths out of byte order"}},
      {"upper case sorts first",
       withEntries(entry("a") + entry("B")),
       {7, "paths out of byte order"}},
  };
  for (const Case& c : cases) {
    ParseOutcome outcome = Parse(c.text);
    // A Parsed here would make the std::get below throw, so the test stops at the first text that
    // is wrongly taken.
    ASSERT_TRUE(std::holds_alternative<ParseFault>(outcome)) << c.name;
    EXPECT_EQ(std::get<ParseFault>(outcome), c.fault) << c.name;
    // Both readers must refuse the same texts with the same line and reason, though ParseInPlace
    // hands back no entries when it succeeds.
    outcome = manifest::ParseInPlace(c.text);
    ASSERT_TRUE(std::holds_alternative<ParseFault>(outcome)) << c.name << ", in place";
    EXPECT_EQ(std::get<ParseFault>(outcome), c.fault) << c.name << ", in place";
  }
}

TEST(Parse, InPlaceLeavesTheEntriesWhereTheyStand) {
  // Paths are ordered by their printed text, not by the bytes it stands for. After "b/c" comes a
  // space, 0x20, in one path and a backslash, 0x5c, in the next, so the space sorts first; the raw
  // byte 0x01 would have sorted before it.
  const std::string lines = "SHA256 (a) = " + kHexA + "\nSHA256 (b/c d) = " + kHexB +
                            "\nSHA256 (b/c\\x01) = " + kHexA + "\nSHA256 (d\\xff) = " + kHexB +
                            "\n";
  const std::string text = withEntries(lines);
  ParseOutcome outcome = manifest::ParseInPlace(text);
  ASSERT_TRUE(std::holds_alternative<Parsed>(outcome)) << Describe(std::get<ParseFault>(outcome));
  const Parsed& parsed = std::get<Parsed>(outcome);
  // The entries are left in the text: the list stays empty, and entriesFrom gives the offset at
  // which their lines start.
  EXPECT_TRUE(parsed.manifest.entries.empty());
  EXPECT_EQ(parsed.manifest.name, "policies");
  EXPECT_EQ(text.substr(parsed.entriesFrom), lines);

  // The view is cut from text itself, which lives to the end of the test. text.substr would make a
  // temporary string, gone after this statement.
  const manifest::EntryLines entries(std::string_view(text).substr(parsed.entriesFrom));
  struct Case {
    const char* path;
    std::optional<size_t> line;  // from 0; nothing when not listed
  };
  // The misses lie all around the listed paths: "" and "0" before the first, "a0", "b/c e" and
  // "d\xfe" between two, "d\xff0" after the last. "b" and "b/c" are beginnings of listed paths and
  // must not match them.
  const Case cases[] = {{"a", 0},    {"b/c d", 1},  {"b/c\\x01", 2}, {"d\\xff", 3},
                        {"", {}},    {"0", {}},     {"a0", {}},      {"b", {}},
                        {"b/c", {}}, {"b/c e", {}}, {"d\\xfe", {}},  {"d\\xff0", {}}};
  for (const Case& c : cases) {
    std::optional<manifest::EntryLine> found = entries.Find(c.path);
    // Once this holds, found and c.line are both set or both empty, so *c.line can be read after
    // the continue.
    ASSERT_EQ(found.has_value(), c.line.has_value()) << c.path;
    if (!found) continue;
    size_t at = 0;
    for (size_t i = 0; i < *c.line; ++i) at = entries.Next(at);
    EXPECT_EQ(found->at, at) << c.path;
    EXPECT_EQ(found->path, c.path);
    EXPECT_EQ(found->hexDigest, *c.line % 2 == 0 ? kHexA : kHexB) << c.path;
  }
  // No entries: nothing is found.
  const std::string none = withEntries("");
  outcome = manifest::ParseInPlace(none);
  ASSERT_TRUE(std::holds_alternative<Parsed>(outcome));
  // With nothing after the headers, entriesFrom equals the size of the text, an offset that substr
  // still accepts and answers with nothing.
  EXPECT_EQ(std::get<Parsed>(outcome).entriesFrom, none.size());
  EXPECT_FALSE(manifest::EntryLines("").Find("a"));
}

TEST(Parse, DescribesWithTheLineNumber) {
  EXPECT_EQ(Describe({7, "duplicate path"}), "line 7: duplicate path");
  EXPECT_EQ(Describe({0, "manifest larger than 64 MiB"}), "manifest larger than 64 MiB");
}

}  // namespace
