// Canonical signature lines, against an independent reading: the lines as
// read must be the bytes the signing tool writes for the file's first
// SHA-1 and first SHA-256 signature.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "check/audit_file.h"
#include "check/signed_file.h"
#include "support/files.h"

namespace {

bool writtenAsTheToolWrites(const check::SignedFile& file) {
  std::string written;
  for (sign::Digest hash : {sign::Digest::SHA1, sign::Digest::SHA256}) {
    std::optional<sign::Signature> signature = file.signatures.FirstOf(hash);
    if (signature) written += signature->ToString() + "\n";
  }
  return file.content.lines() == written;
}

TEST(CanonicalLines, AgreesWithWritingTheLinesOut) {
  const std::vector<std::string> lines = {
      "#TRUSTED 0a1b\n",        "TRUSTED 0a1b\n",         "#TRUSTED 0A1b\n",
      "#TRUSTED 0a1c\n",        "#TRUST-RSA-SHA256 fe\n", "TRUST-RSA-SHA256 fe\n",
      "#TRUST-RSA-SHA256 FE\n", "#TRUST-RSA-SHA256 \n",   "#TRUSTED \n",
  };
  const std::string path = testing_support::ScratchFile("canonical.audit", "");
  int canonical = 0, total = 0;
  // Every list of up to three of the lines, in every order.
  std::vector<std::vector<size_t>> lists = {{}};
  for (size_t length = 0; length < 3; ++length) {
    std::vector<std::vector<size_t>> longer;
    for (const auto& list : lists) {
      if (list.size() != length) continue;
      for (size_t i = 0; i < lines.size(); ++i) {
        longer.push_back(list);
        longer.back().push_back(i);
      }
    }
    lists.insert(lists.end(), longer.begin(), longer.end());
  }
  for (const auto& list : lists) {
    std::string text;
    for (size_t i : list) text += lines[i];
    text += "<item>\n#TRUSTED 0a1b\n";  // a line like one, in the content
    testing_support::WriteFileText(path, text);
    util::Result<check::SignedFile> file = check::ReadSignedFile(path);
    ASSERT_TRUE(file.ok()) << file.error().message();
    const bool want = writtenAsTheToolWrites(*file);
    EXPECT_EQ(check::HasCanonicalLines(*file), want) << text;
    canonical += want;
    ++total;
  }
  EXPECT_GT(canonical, 5);
  EXPECT_GT(total - canonical, 500);
}

}  // namespace
