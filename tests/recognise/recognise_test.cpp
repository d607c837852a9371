/*
 * Checks the recognisers IsAudit, IsPlugin and MentionsPluginCall against two kinds of reference:
 * tables of hand-picked contents with their expected answers, and RE2 patterns run over random
 * texts. A further test slides one match through a long text byte by byte, then breaks it by a
 * single byte to see the answer turn. The first two recognisers care where a line begins and about
 * upper and lower case; MentionsPluginCall ignores both. The tests share only constant data, so
 * their order does not matter.
 */
#include <re2/re2.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "check/audit.h"
#include "check/plugin.h"

namespace {

using namespace std::string_view_literals;

// The two answers are independent of each other: the last row of the table expects both to be
// true.
struct Case {
  const char* label;
  // Views a string literal, which lives as long as the program, so the row needs no copy. The
  // length counts zero bytes too: "\0<item>"sv is 7 bytes long.
  std::string_view content;
  // True when some line, after optional white space, begins with <item>, <custom_item> or <report.
  // The first two need their closing bracket at once, while anything may follow <report, so
  // "<reporting" counts. Only a line feed starts a new line; a lone carriage return is just white
  // space.
  bool audit;
  // True when a line begins, after optional white space, with script_id or script_name in lower
  // case and the next byte that is not white space is an opening parenthesis, even some lines
  // further down.
  bool plugin;
};

// Contents built with ""sv so that embedded zero bytes count.
const Case kCases[] = {
    {"empty", ""sv, false, false},
    {"item alone, no line feed", "<item>"sv, true, false},
    {"custom item on first line", "<custom_item>\n  type : CMD_EXEC\n</custom_item>\n"sv, true,
     false},
    {"report with attributes", "<report type:\"WARNING\">\n</report>"sv, true, false},
    {"report followed by letters", "<reporting"sv, true, false},
    {"report closed directly", "<report>"sv, true, false},
    {"report at the very end", "description\n<report"sv, true, false},
    {"indented by spaces", "    <item>"sv, true, false},
    {"indented by tabs", "\t\t<custom_item>"sv, true, false},
    {"blank lines before", "\n\n  \n\t\n<item>"sv, true, false},
    {"form feed is white space", "\f<item>"sv, true, false},
    {"CR LF line ends", "<check_type:\"Unix\">\r\n\r\n  <item>\r\n"sv, true, false},
    {"CR-only line ends, tag not first", "<check_type>\r<item>\r</item>\r"sv, false, false},
    {"CR-only line ends, tag first", "\r  \r<item>\r</item>\r"sv, true, false},
    {"item with attributes", "<item name:\"x\">\n</item>"sv, false, false},
    {"custom item with a space", "<custom_item >"sv, false, false},
    {"item with attributes, report elsewhere", "<item a>\n<report x>"sv, true, false},
    {"capital letters", "<ITEM>\n<Custom_Item>\n<REPORT type>"sv, false, false},
    {"after a comment sign", "# <item>\n#<custom_item>"sv, false, false},
    {"inside another text", "description : \"<item>\"\nx<report"sv, false, false},
    {"closing tags only", "</item>\n</custom_item>\n</report>"sv, false, false},
    {"unfinished tags", "<item\n<custom_item\n<repor"sv, false, false},
    {"vertical tab is not white space", "\v<item>\n\vscript_id(1);"sv, false, false},
    {"non-breaking spaces are not white space", "\xa0<item>\n\xc2\xa0script_id("sv, false, false},
    {"invalid UTF-8 before the line", "\xff\xfe\x80\n<item>"sv, true, false},
    {"invalid UTF-8 before the tag", "\xff<item>"sv, false, false},
    {"invalid UTF-8 after the tag", "<item>\xc3"sv, true, false},
    {"zero byte before the tag", "\0<item>"sv, false, false},
    {"zero byte line before the tag", "\0\n<item>"sv, true, false},
    {"script_id call", "script_id(10001);"sv, false, true},
    {"script_name call", "  script_name(\"x\");"sv, false, true},
    {"script_id, space, paren", "script_id (10001);"sv, false, true},
    {"paren on the next line", "script_id\n(10001);"sv, false, true},
    {"paren after blank lines", "\n\tscript_name \r\n\n  (\"x\");"sv, false, true},
    {"script_idx", "script_idx(1);"sv, false, false},
    {"script_id followed by a digit", "script_id1(1);"sv, false, false},
    {"script_name followed by an underscore", "script_name_(1);"sv, false, false},
    {"call not first on its line", "if (x) script_id(1);\n# script_name(\"x\");"sv, false, false},
    {"call without paren", "script_id\nscript_name = 1;"sv, false, false},
    {"call in capitals", "SCRIPT_ID(1);"sv, false, false},
    {"vertical tab before paren", "script_id\v(1);"sv, false, false},
    {"invalid UTF-8 before paren", "script_id\xff(1);"sv, false, false},
    {"both audit and plugin", "<item>\n</item>\nscript_id(1);\n"sv, true, true},
};

TEST(Recognise, Table) {
  for (const Case& c : kCases) {
    // EXPECT rather than ASSERT, so that one wrong row does not hide the rows after it; the label
    // tells which row failed.
    EXPECT_EQ(check::IsAudit(c.content), c.audit) << c.label;
    EXPECT_EQ(check::IsPlugin(c.content), c.plugin) << c.label;
  }
}

// The recognisers look for the tags' literals before asking RE2; over texts
// of every shape and length, that must give exactly the answer of one RE2
// search over the whole text.
TEST(Recognise, AgreesWithWholeTextSearch) {
  RE2::Options options;
  // Latin-1 makes each byte one character, so the "\xff" piece is ordinary data to the search and
  // not broken UTF-8.
  options.set_encoding(RE2::Options::EncodingLatin1);
  // (?m) lets ^ match after each line feed as well as at the start of the text. RE2's \s leaves
  // out the vertical tab, so "\v<item>" does not match, and \s* may run across blank lines.
  const RE2 auditWhole(R"((?m)^\s*<custom_item>|^\s*<item>|^\s*<report)", options);
  const RE2 pluginWhole(R"((?m)^\s*script_name\s*\(|^\s*script_id\s*\()", options);
  // A pattern that did not compile would match nothing, and the comparison below would be against
  // a constant false.
  ASSERT_TRUE(auditWhole.ok() && pluginWhole.ok());

  // clang-format off
  const std::string_view pieces[] = {
      "<item>", "<custom_item>", "<report", "<item", "<i", "<c", "<r", "<",
      "script_", "script_id", "script_name", "\nscript_id", "\nscript_name", "sc", "s", "_",
      "(", "x", "id", "name", " ", "\t", "\n", "\n", "\r", "\f", "\v", "\xff", "\0"sv,
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
  // clang-format on
  std::mt19937 random(20240305);
  // Both bounds are inclusive, hence the minus one. The line feed is listed twice and so comes up
  // twice as often as any other piece, which gives more line starts.
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 60);
  int audits = 0, plugins = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The number of pieces is drawn once, and zero gives the empty text. Pieces are joined without
    // a separator, so a call can also grow out of parts, as "script_", "id" and "(" do.
    for (int n = count(random); n > 0; --n) text.append(pieces[pick(random)]);
    const bool wantAudit = RE2::PartialMatch(text, auditWhole);
    const bool wantPlugin = RE2::PartialMatch(text, pluginWhole);
    // Stops at the first disagreement, with the text printed in escaped form, instead of reporting
    // up to 20000 rounds.
    ASSERT_EQ(check::IsAudit(text), wantAudit) << testing::PrintToString(text);
    ASSERT_EQ(check::IsPlugin(text), wantPlugin) << testing::PrintToString(text);
    audits += wantAudit;
    plugins += wantPlugin;
  }
  // Both answers must have come up often enough for the comparison to mean anything.
  EXPECT_GT(audits, 1000);
  EXPECT_GT(plugins, 1000);
}

// Matches at every offset of a long line-free text, so each one falls at a
// different place in the blocks that the literal scan tests together.
TEST(Recognise, EveryOffsetInLongText) {
  for (size_t offset = 0; offset < 100; ++offset) {
    std::string text(offset, 'x');
    text += "\n<item>";
    // Keeps the length at 107 bytes for each offset: offset + 7 + (100 - offset). Only the place
    // of the tag changes.
    text.append(100 - offset, 'x');
    EXPECT_TRUE(check::IsAudit(text)) << offset;
    text[offset] = 'x';  // the tag no longer begins a line
    EXPECT_FALSE(check::IsAudit(text)) << offset;

    // The filler is the first letter of script_id, so each byte before the call looks like the
    // start of a name.
    std::string call(offset, 's');
    call += "\nscript_id  (";
    EXPECT_TRUE(check::IsPlugin(call)) << offset;
    // Drops the parenthesis, which was the last byte, so the text now ends in the two spaces after
    // the name.
    call.pop_back();
    EXPECT_FALSE(check::IsPlugin(call)) << offset;

    // The stricter test, at each offset in a block and in the tail.
    std::string anywhere(offset, 'x');
    anywhere += "x=1; Script_Id (";
    // The tail runs from 0 to 39 bytes; at offsets 0, 40 and 80 it is empty and the parenthesis
    // ends the text.
    anywhere.append(offset % 40, 'x');
    EXPECT_TRUE(check::MentionsPluginCall(anywhere)) << offset;
    // Five bytes of "x=1; " and six of "Script" put the underscore at offset + 11.
    anywhere[offset + 11] = '-';  // "Script-Id"
    EXPECT_FALSE(check::MentionsPluginCall(anywhere)) << offset;
  }
}

// The gate's stricter plugin test: a call anywhere, in any case, after any
// bytes.
TEST(MentionsPluginCall, Table) {
  // Capitals, a vertical tab before the parenthesis and a call later on its line are expected to
  // count here, though the first table has IsPlugin refuse all three.
  const struct {
    const char* label;
    std::string_view content;
    bool plugin;
  } cases[] = {
      {"call first on its line", "script_id(1);"sv, true},
      {"after a statement", "<item>\nx=1; script_id(1);"sv, true},
      {"inside a block", "if(description){script_id(10001);"sv, true},
      {"capitals", "SCRIPT_ID(1);"sv, true},
      {"mixed case name", "Script_Name (\"x\");"sv, true},
      {"after a byte order mark", "\xef\xbb\xbfscript_id(1);"sv, true},
      {"after a no-break space", "\xc2\xa0script_id(1);"sv, true},
      {"vertical tab before paren", "script_id\v(1);"sv, true},
      {"lines before paren", "script_name\r\n\n  (\"x\")"sv, true},
      {"after invalid UTF-8 and a zero byte", "\xff\0script_id(1)"sv, true},
      {"longer name", "script_idx(1); script_names(1);"sv, false},
      {"no paren", "script_id = 1;\nscript_name"sv, false},
      {"underscore missing", "scriptid(1); script-id(1);"sv, false},
      {"byte between name and paren", "script_id\xa0(1);"sv, false},
      {"at the very start", "_id("sv, false},
      {"empty", ""sv, false},
  };
  for (const auto& c : cases) EXPECT_EQ(check::MentionsPluginCall(c.content), c.plugin) << c.label;
}

// Against an independent reading with RE2, over random texts; and never
// weaker than the signing tool's test.
TEST(MentionsPluginCall, AgreesWithCaseFoldedSearch) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_case_sensitive(false);
  // No ^, so a call counts anywhere. The class is spelled out because \s would miss \v:
  // "sCrIpT_iD", "\v", "(" must match.
  const RE2 anywhere(R"(script_(id|name)[\t\n\v\f\r ]*\()", options);
  ASSERT_TRUE(anywhere.ok());
  // clang-format off
  const std::string_view pieces[] = {
      "script_", "SCRIPT_", "Script", "script", "_", "id", "ID", "name", "NaMe", "(", " ",
      "\v", "\n", "x", "\xff", "\0"sv, "s", "_id(", "sCrIpT_iD"};
  // clang-format on
  std::mt19937 random(20261220);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 30);
  int plugins = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = count(random); n > 0; --n) text.append(pieces[pick(random)]);
    const bool want = RE2::PartialMatch(text, anywhere);
    ASSERT_EQ(check::MentionsPluginCall(text), want) << testing::PrintToString(text);
    // Checked one way only: whatever IsPlugin accepts must be a mention too, but "SCRIPT_ID(" is a
    // mention that IsPlugin refuses.
    if (check::IsPlugin(text)) {
      ASSERT_TRUE(want) << testing::PrintToString(text);
    }
    plugins += want;
  }
  // Asks for more than one round in twenty to hold a call; if none did, a recogniser that always
  // said no would pass.
  EXPECT_GT(plugins, 1000);
}

}  // namespace
