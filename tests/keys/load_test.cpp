// Installing keys into the key state: only a successful load sets a key, and
// a key once set stays. The state lives for the process, so the steps run in
// order in one test.
#include <gtest/gtest.h>

#include "pkg/sign/key_state.h"
#include "pkg/sign/sign.h"
#include "tests/support/key_fixtures.h"

namespace {

using testing_support::KeyFixture;

TEST(LoadKeys, OnlySuccessInstallsAndNothingReplaces) {
  ASSERT_EQ(sign::privKey, nullptr);
  ASSERT_EQ(sign::pubKey, nullptr);

  EXPECT_TRUE(sign::LoadPrivateKey("private.key", ""));
  EXPECT_EQ(sign::LoadPrivateKey(KeyFixture("private-des-cbc.pem"), "wrong").message(),
            "failed to decrypt private key: decryption password incorrect");
  EXPECT_EQ(sign::LoadPrivateKey(KeyFixture("ed25519.pem"), "").message(),
            "not an RSA private key");
  EXPECT_EQ(sign::privKey, nullptr);

  EXPECT_FALSE(
      sign::LoadPrivateKey(KeyFixture("private-des-cbc.pem"), KeyFixture("passphrase.txt")));
  ASSERT_NE(sign::privKey, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(sign::privKey), 2048);
  EXPECT_EQ(sign::pubKey, nullptr);  // the private key's public half is not installed

  EVP_PKEY* loaded = sign::privKey;
  EXPECT_EQ(sign::LoadPrivateKey(KeyFixture("private-4096.pem"), "").message(),
            "private key already loaded");
  EXPECT_EQ(sign::privKey, loaded);

  EXPECT_EQ(sign::LoadPublicKey(KeyFixture("ec-public.pem")).message(),
            "failed to convert parsed public key");
  EXPECT_EQ(sign::pubKey, nullptr);
  EXPECT_FALSE(sign::LoadPublicKey(KeyFixture("public-1024.pem")));
  ASSERT_NE(sign::pubKey, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(sign::pubKey), 1024);
  EXPECT_EQ(sign::LoadPublicKey(KeyFixture("public.pem")).message(), "public key already loaded");
  EXPECT_EQ(EVP_PKEY_get_bits(sign::pubKey), 1024);
}

}  // namespace
