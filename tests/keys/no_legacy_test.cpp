// A DES-CBC key where OpenSSL's legacy provider cannot be loaded: a plain
// decryption message, and the other ciphers still work.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "key_read.h"
#include "support/key_fixtures.h"

namespace {

TEST(NoLegacyProvider, DESKeyFailsWithAMessage) {
  // Read when the provider is first loaded, which has not happened yet.
  ASSERT_EQ(::setenv("OPENSSL_MODULES", "/nonexistent-openssl-modules", 1), 0);
  auto des = sign::ReadPrivateKey(testing_support::KeyFixture("private-des-cbc.pem"),
                                  testing_support::kPassphrase);
  EXPECT_FALSE(des.ok());
  EXPECT_EQ(des.error().message(),
            "failed to decrypt private key: DES-CBC cipher not available (OpenSSL legacy "
            "provider missing)");

  auto aes = sign::ReadPrivateKey(testing_support::KeyFixture("private-aes-128-cbc.pem"),
                                  testing_support::kPassphrase);
  EXPECT_TRUE(aes.ok()) << aes.error().message();
  auto des3 = sign::ReadPrivateKey(testing_support::KeyFixture("private-des-ede3-cbc.pem"),
                                   testing_support::kPassphrase);
  EXPECT_TRUE(des3.ok()) << des3.error().message();
}

}  // namespace
