// The PEM block finder, white space trimming and passphrase resolution.
#include "internal/pem.h"

#include <gtest/gtest.h>

#include "internal/passphrase.h"
#include "internal/white_space.h"
#include "support/files.h"

namespace {

struct Found {
  bool ok = false;
  std::string body;
  std::optional<std::string> dekInfo;
};

Found find(const std::string& text) {
  const std::optional<sign::internal::PemBlock> block = sign::internal::FindPemBlock(text);
  Found f;
  f.ok = block.has_value();
  if (f.ok) {
    f.body = std::string(block->body.view());
    f.dekInfo = block->dekInfo;
  }
  return f;
}

std::string block(const std::string& body, const std::string& headers = "") {
  return "-----BEGIN X-----\n" + headers + body + "\n-----END X-----\n";
}

TEST(FindPemBlock, Base64Body) {
  struct Case {
    const char* body;
    bool ok;
    const char* want;
  } cases[] = {
      {"", true, ""},
      {"QQ==", true, "A"},
      {"QUI=", true, "AB"},
      {"QUJD", true, "ABC"},
      {"QU\nJD\r\nRA =\t=", true, "ABCD"},
      {"QQ", false, ""},  // padding is required
      {"Q===", false, ""},
      {"QQ=A", false, ""},
      {"QQ==QUJD", false, ""},  // "=" only at the very end
      {"QU-D", false, ""},      // not the standard alphabet
      {"QU_D", false, ""},
  };
  for (const auto& c : cases) {
    Found f = find(block(c.body));
    EXPECT_EQ(f.ok, c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(f.body, c.want) << c.body;
    }
  }
}

TEST(FindPemBlock, Headers) {
  Found f = find(block("QUJD", "Proc-Type: 4,ENCRYPTED\nDEK-Info: DES-CBC,01:02 \n\n"));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.body, "ABC");
  EXPECT_EQ(f.dekInfo, "DES-CBC,01:02");  // split at the first colon only

  f = find(block("QUJD", "Comment: no DEK-Info here\n"));
  ASSERT_TRUE(f.ok);
  EXPECT_FALSE(f.dekInfo);

  // Headers end at the first line without a colon, here the body itself.
  f = find(block("QUJD\nDEK-Info: late"));
  EXPECT_FALSE(f.ok);

  f = find(block("QUJD", "DEK-Info:\n\n"));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.dekInfo, "");

  // A BEGIN line with a colon is a header line of the block before it, and
  // a candidate of its own, with the header lines after it.
  const std::string nested =
      "-----BEGIN Y-----\nDEK-Info: first\n-----BEGIN X:1-----\nDEK-Info: second\n\nQUJD\n";
  f = find(nested + "-----END X:1-----\n");
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.body, "ABC");
  EXPECT_EQ(f.dekInfo, "second");
  f = find(nested + "-----END Y-----\n");
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.dekInfo, "first");
  EXPECT_FALSE(find(nested + "-----END X-----\n").ok);
}

TEST(FindPemBlock, WhereBlocksStartAndEnd) {
  const std::string abc = block("QUJD");
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {abc, true},
      {"text\n" + abc, true},
      {"text " + abc, false},
      {"\r\n" + abc, true},
      {"-----BEGIN X-----\nQUJD\n-----END X-----", true},
      {"-----BEGIN X----- \t\r\nQUJD\n-----END X----- \t\r\n", true},
      {"-----BEGIN X-----\nQUJD\n-----END Y-----\n", false},
      {"-----BEGIN X-----\nQUJD\n-----END X-----x\n", false},
      {"-----BEGIN X-----\nQUJD\n", false},
      {"-----BEGIN X-----\nQUJD\n -----END X-----\n", false},
      {"-----BEGIN -----\nQUJD\n-----END -----\n", true},  // an empty label is a label
      {"-----BEGIN \n", false},
      {"-----BEGIN X-----\n-----END ", false},
      // The first END line decides; a later matching one does not rescue it.
      {"-----BEGIN X-----\nQUJD\n-----END Y-----\n-----END X-----\n", false},
      // Only LF or CR LF end a line; any other CR is text on the line.
      {"-----BEGIN X-----\r\nQUJD\r\n-----END X-----\r\n", true},
      {"-----BEGIN X-----\nQUJD\n-----END X-----\r", false},
      {"-----BEGIN X-----\r\r\nQUJD\n-----END X-----\n", false},
      {"-----BEGIN X-----\nQUJD\n-----END X-----\r\r\n", false},
      {"-----BEGIN X-----\r \nQUJD\n-----END X-----\n", false},
      {"-----BEGIN X-----\nQUJD\n-----END X----- \r\n", true},
      {"-----BEGIN X-----\nQU\rJD\n-----END X-----\n", true},  // the body skips it
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.text).ok, c.ok) << c.text;

  // A broken candidate is passed over for the next block.
  Found f = find("-----BEGIN X-----\nQU*D\n-----END X-----\n" + block("QQ=="));
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.body, "A");
  f = find(block("QQ==") + block("QUJD"));
  EXPECT_EQ(f.body, "A");
}

TEST(TrimWhiteSpace, Table) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {" \t\n\v\f\rpass\r\n", "pass"},
      {"pass word", "pass word"},
      {"\xc2\x85\xc2\xa0\xe1\x9a\x80pass\xe2\x80\x80\xe2\x80\x8a", "pass"},
      {"\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xafpass\xe2\x81\x9f\xe3\x80\x80", "pass"},
      // Every space from U+2000 to U+200A on both sides: leaving out any one
      // of them stops the trimming there.
      {"\xe2\x80\x80\xe2\x80\x81\xe2\x80\x82\xe2\x80\x83\xe2\x80\x84\xe2\x80\x85"
       "\xe2\x80\x86\xe2\x80\x87\xe2\x80\x88\xe2\x80\x89\xe2\x80\x8apass"
       "\xe2\x80\x8a\xe2\x80\x89\xe2\x80\x88\xe2\x80\x87\xe2\x80\x86\xe2\x80\x85"
       "\xe2\x80\x84\xe2\x80\x83\xe2\x80\x82\xe2\x80\x81\xe2\x80\x80",
       "pass"},
      {"\xe2\x80\x8bpass", "\xe2\x80\x8bpass"},  // zero width space is no white space
      {"\x85pass\xa0", "\x85pass\xa0"},          // not UTF-8: kept
      {"\xe3\x80pass", "\xe3\x80pass"},          // a broken sequence stops trimming
      {" \xff pass", "\xff pass"},
      {"pass\xe2\x80\xa0 ", "pass\xe2\x80\xa0"},
      {" \xc2\xa0\t", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sign::internal::TrimWhiteSpace(c.in), c.want) << c.in;
}

TEST(ResolvePassphrase, FileOrValue) {
  using testing_support::ScratchFile;
  EXPECT_EQ(sign::internal::ResolvePassphrase("").view(), "");
  EXPECT_EQ(sign::internal::ResolvePassphrase("no such file here").view(), "no such file here");
  EXPECT_EQ(sign::internal::ResolvePassphrase(testing_support::ScratchDir()).view(),
            testing_support::ScratchDir());
  EXPECT_EQ(sign::internal::ResolvePassphrase(ScratchFile("p1", "  my pass \r\n")).view(),
            "my pass");
  EXPECT_EQ(sign::internal::ResolvePassphrase(ScratchFile("p2", "\n\n")).view(), "");
}

}  // namespace
