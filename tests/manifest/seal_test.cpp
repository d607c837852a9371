// Signing a manifest and checking it: the signature covers every byte
// after its line, under the signing key only, and is no file signature.
#include "manifest/seal.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "manifest/parse.h"
#include "support/key_fixtures.h"

namespace {

using testing_support::KeyFixture;

class Seal : public ::testing::Test {
 protected:
  void SetUp() override {
    util::Result<sign::Signer> signer = sign::Signer::Load(KeyFixture("private.pem"), "");
    ASSERT_TRUE(signer.ok()) << signer.error().message();
    signer_ = *std::move(signer);
    util::Result<sign::Verifier> verifier = sign::Verifier::Load(KeyFixture("public.pem"));
    ASSERT_TRUE(verifier.ok());
    verifier_ = *std::move(verifier);
    util::Result<sign::Verifier> other = sign::Verifier::Load(KeyFixture("public-4096.pem"));
    ASSERT_TRUE(other.ok());
    other_ = *std::move(other);
    manifest_.name = "policies";
    manifest_.sequence = 42;
    manifest_.keyId = signer_.KeyId();
    manifest_.entries = {{"a.audit", std::string(32, '\x01')}};
  }

  // The text of the sealed manifest.
  std::string sealed() {
    util::Result<manifest::Sealed> s = manifest::Seal(manifest_, signer_);
    EXPECT_TRUE(s.ok()) << s.error().message();
    return s.ok() ? s->signatureLine + s->signedText : "";
  }

  // Whether text reads as a manifest and its signature verifies under v.
  static util::Error check(const std::string& text, sign::Verifier& v) {
    manifest::ParseOutcome outcome = manifest::Parse(text);
    if (auto* fault = std::get_if<manifest::ParseFault>(&outcome)) {
      return util::Error::New(manifest::Describe(*fault));
    }
    return manifest::CheckSeal(text, std::get<manifest::Parsed>(outcome), v);
  }

  sign::Signer signer_;
  sign::Verifier verifier_;
  sign::Verifier other_;
  manifest::Manifest manifest_;
};

TEST_F(Seal, VerifiesUnderTheSigningKeyOnly) {
  EXPECT_EQ(signer_.KeyId(), verifier_.KeyId());
  const std::string text = sealed();
  EXPECT_FALSE(check(text, verifier_));
  EXPECT_EQ(check(text, other_).message(), "signature verification failed");
}

TEST_F(Seal, AnyChangeAfterTheSignatureLineFails) {
  const std::string text = sealed();
  const size_t body = text.find('\n') + 1;
  for (size_t at : {body, text.find("policies"), text.find("42"), text.size() - 2}) {
    std::string changed = text;
    changed[at] = changed[at] == '0' ? '1' : '0';
    util::Error err = check(changed, verifier_);
    EXPECT_TRUE(err) << "byte " << at;
  }
}

// The same bytes signed as a file signature (SHA-256 with the length
// after them) or a manifest's are never taken for one another.
TEST_F(Seal, IsNoFileSignature) {
  const std::string text = sealed();
  const std::string signedText = text.substr(text.find('\n') + 1);
  util::Result<sign::Signature> fileSignature =
      signer_.SignMessage(signedText, sign::Digest::SHA256);
  ASSERT_TRUE(fileSignature.ok());
  EXPECT_TRUE(verifier_.VerifyPlainSHA512(signedText, fileSignature->bytes));

  util::Result<std::string> plain = signer_.SignPlainSHA512(signedText);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(verifier_.VerifyPlainSHA512(signedText, *plain));
  sign::Signature asFileSignature{sign::Digest::SHA256, "TRUST-RSA-SHA256", *plain};
  EXPECT_TRUE(verifier_.VerifyMessage(signedText, asFileSignature));
}

TEST_F(Seal, WithoutAKeyFails) {
  sign::Signer none;
  util::Result<manifest::Sealed> s = manifest::Seal(manifest_, none);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "private key not initialized");
  sign::Verifier noVerifier;
  EXPECT_EQ(noVerifier.VerifyPlainSHA512("x", "y").message(), "public key not initialized");
}

}  // namespace
