// The token backend inside pkg/sign: the DigestInfo it has the token sign
// for each digest, and one module shared by keys that live side by side.
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <optional>

#include "internal/key_operations.h"
#include "key_read.h"
#include "sign/signer.h"
#include "sign/verifier.h"
#include "support/key_fixtures.h"
#include "token/softhsm.h"
#include "token_key.h"

namespace testing_token {
namespace {

using testing_support::KeyFixture;

class TokenKey : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = SoftHsmUnavailable(); !why.empty()) GTEST_SKIP() << why;
    hsm_ = std::make_unique<SoftHsm>();
    ASSERT_NO_FATAL_FAILURE(hsm_->InitToken("release"));
    ASSERT_NO_FATAL_FAILURE(hsm_->ImportPair("release", "private.pem", "signer", "01"));
  }
  std::unique_ptr<SoftHsm> hsm_;
};

// What the PEM key makes for digest with libcrypto's own DigestInfo.
std::string pemSignature(EVP_PKEY* key, const EVP_MD* md, const std::string& digest) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  std::string out(static_cast<size_t>(EVP_PKEY_get_size(key)), '\0');
  size_t size = out.size();
  bool ok =
      ctx != nullptr && EVP_PKEY_sign_init(ctx) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
      EVP_PKEY_CTX_set_signature_md(ctx, md) == 1 &&
      EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(out.data()), &size,
                    reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  return ok ? out.substr(0, size) : "";
}

TEST_F(TokenKey, SignsTheDigestInfoOfEachDigestAsThePemKeyDoes) {
  util::Result<sign::TokenSigningKey> token =
      sign::OpenTokenSigningKey(Uri("token=release;object=signer"), kPin);
  ASSERT_TRUE(token.ok()) << token.error().message();
  util::Result<sign::PKey> pem = sign::ReadPrivateKey(KeyFixture("private.pem"), "");
  ASSERT_TRUE(pem.ok());
  struct Case {
    const char* md;
    size_t digestInfoSize;
  } cases[] = {{"SHA1", 35}, {"SHA2-256", 51}, {"SHA2-512", 83}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.md);
    EVP_MD* md = EVP_MD_fetch(nullptr, c.md, nullptr);
    ASSERT_NE(md, nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest("content", 7, digest, &size, md, nullptr), 1);
    const std::string d(reinterpret_cast<char*>(digest), size);
    const std::string digestInfo = std::string(sign::internal::DigestInfoPrefix(md)) + d;
    EXPECT_EQ(digestInfo.size(), c.digestInfoSize);
    util::Result<std::string> signature = token->privateKey->SignDigestInfo(digestInfo);
    ASSERT_TRUE(signature.ok()) << signature.error().message();
    EXPECT_EQ(*signature, pemSignature(pem->get(), md, d));
    EVP_MD_free(md);
  }
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EXPECT_TRUE(sign::internal::DigestInfoPrefix(md5).empty());
  EVP_MD_free(md5);
}

// Two signers of one module live side by side: the module is initialised
// once and finalised only when the last of them goes, so the end of the
// first does not end the second's session. A verifier reads its key and
// lets the module go at once.
TEST_F(TokenKey, KeysOfOneModuleShareItsInitialisation) {
  const std::string uri = Uri("token=release;object=signer");
  std::optional<util::Result<sign::Signer>> first(sign::Signer::Load(uri, kPin));
  ASSERT_TRUE(first->ok()) << first->error().message();
  util::Result<sign::Signer> second = sign::Signer::Load(uri, kPin);
  ASSERT_TRUE(second.ok()) << second.error().message();
  util::Result<sign::Verifier> verifier = sign::Verifier::Load(uri);
  ASSERT_TRUE(verifier.ok()) << verifier.error().message();
  first.reset();
  util::Result<sign::Signatures> made = second->Sign("<item>\n", false, false);
  ASSERT_TRUE(made.ok()) << made.error().message();
  EXPECT_FALSE(verifier->Verify("<item>\n", *made));
  util::Result<sign::Verifier> pem = sign::Verifier::Load(KeyFixture("public.pem"));
  ASSERT_TRUE(pem.ok());
  EXPECT_FALSE(pem->Verify("<item>\n", *made));
}

}  // namespace
}  // namespace testing_token
