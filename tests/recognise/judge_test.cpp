// The digest a manifest's caller asks Judge for: of the very bytes judged,
// whether the file is hashed at once or on a thread of its own, and never
// a digest left over from the file judged before.
#include "check/judge.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/scratch.h"
#include "util/hex.h"

namespace {

std::string sha256Hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), md, &size, EVP_sha256(), nullptr), 1);
  return util::HexEncode(std::string_view(reinterpret_cast<char*>(md), size));
}

class JudgeDigest : public testing_support::ScratchTest {
 protected:
  JudgeDigest() : ScratchTest("sealwright-judge") {}
};

TEST_F(JudgeDigest, OfTheBytesJudgedAndNoneForAFileNotRead) {
  util::Result<sign::Verifier> verifier =
      sign::Verifier::Load(testing_support::KeyFixture("public.pem"));
  ASSERT_TRUE(verifier.ok()) << verifier.error().message();
  sign::Verifier* const keys[] = {&*verifier};
  const std::string audit = "<item>\n  type : FILE_CHECK\n</item>\n";
  struct Case {
    const char* label;
    std::string content;
    check::Finding finding;
  };
  const Case cases[] = {
      {"small audit file, hashed at once", audit, check::Finding::NoSignature},
      {"large audit file, hashed apart", audit + std::string(100000, '#'),
       check::Finding::NoSignature},
      {"large text, refused and still hashed", std::string(20000, 't'), check::Finding::Refused},
  };
  std::string digest = "left from before";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing_support::WriteFileText(path("f"), c.content);
    check::Judgement judgement = check::Judge(path("f"), keys, check::Strictness{}, &digest);
    EXPECT_EQ(judgement.finding, c.finding);
    EXPECT_EQ(util::HexEncode(digest), sha256Hex(c.content));
  }
  check::Judgement gone = check::Judge(path("none"), keys, check::Strictness{}, &digest);
  EXPECT_EQ(gone.finding, check::Finding::Unreadable);
  EXPECT_EQ(digest, "");
}

}  // namespace
