// Loading keys into signers and verifiers: a failed load gives its reason
// and no key, and each loaded key works on its own, so one process may hold
// several.
#include <gtest/gtest.h>

#include "sign/signer.h"
#include "sign/verifier.h"
#include "support/key_fixtures.h"

namespace {

using sign::Digest;
using testing_support::KeyFixture;

// Loads key fixtures into signers and verifiers and checks them by error text, signature length
// and cross-verification. Load gives a result whose value may be used only after ok() holds, which
// is why the ASSERT lines come before any use. Verify and VerifyMessage return an error that tests
// as false on success, so EXPECT_FALSE around them expects a valid signature.
TEST(LoadKeys, FailuresGiveTheirReason) {
  EXPECT_FALSE(sign::Signer::Load("private.key", "").ok());
  EXPECT_EQ(sign::Signer::Load(KeyFixture("private-des-cbc.pem"), "wrong").error().message(),
            "failed to decrypt private key: decryption password incorrect");
  EXPECT_EQ(sign::Signer::Load(KeyFixture("ed25519.pem"), "").error().message(),
            "not an RSA private key");
  EXPECT_EQ(sign::Verifier::Load(KeyFixture("ec-public.pem")).error().message(),
            "failed to convert parsed public key");
}

TEST(LoadKeys, TwoSignersWithTwoKeysInOneProcess) {
  auto first = sign::Signer::Load(KeyFixture("private-des-cbc.pem"), KeyFixture("passphrase.txt"));
  ASSERT_TRUE(first.ok()) << first.error().message();
  auto second = sign::Signer::Load(KeyFixture("private-4096.pem"), "");
  ASSERT_TRUE(second.ok()) << second.error().message();
  auto firstPublic = sign::Verifier::Load(KeyFixture("public.pem"));
  auto secondPublic = sign::Verifier::Load(KeyFixture("public-4096.pem"));
  ASSERT_TRUE(firstPublic.ok() && secondPublic.ok());

  // Each signs with its own key, whichever was loaded last.
  auto fromFirst = first->Sign("abc", false, false);
  auto fromSecond = second->Sign("abc", false, false);
  auto againFromFirst = first->Sign("abc", false, false);
  ASSERT_TRUE(fromFirst.ok() && fromSecond.ok() && againFromFirst.ok());
  // A raw RSA signature is as long as its modulus, 2048 / 8 = 256 against 4096 / 8 = 512 bytes, so
  // the size alone shows which key signed.
  EXPECT_EQ(fromFirst->operator[](0).bytes.size(), 256u);
  EXPECT_EQ(fromSecond->operator[](0).bytes.size(), 512u);
  // Signing is deterministic, so the second key's load and use in between must leave these bytes
  // unchanged.
  EXPECT_TRUE(againFromFirst->MatchesUnpaired(*fromFirst));

  EXPECT_FALSE(firstPublic->Verify("abc", *fromFirst));
  EXPECT_FALSE(secondPublic->Verify("abc", *fromSecond));
  // The number in the label is the size of the list, here two signatures, and SHA-256 is reported
  // first.
  EXPECT_EQ(firstPublic->Verify("abc", *fromSecond).message(),
            "sha256(2): signature verification failed");
  EXPECT_EQ(secondPublic->Verify("abc", *fromFirst).message(),
            "sha256(2): signature verification failed");
}

TEST(LoadKeys, PublicKeySizeIsTheFilesOwn) {
  auto signer = sign::Signer::Load(KeyFixture("private-1024.pem"), "");
  auto verifier = sign::Verifier::Load(KeyFixture("public-1024.pem"));
  ASSERT_TRUE(signer.ok() && verifier.ok());
  auto signature = signer->SignMessage("abc", Digest::SHA256);
  ASSERT_TRUE(signature.ok());
  EXPECT_EQ(signature->bytes.size(), 128u);
  EXPECT_FALSE(verifier->VerifyMessage("abc", *signature));
}

TEST(LoadKeys, MovedFromSignerHasNoKey) {
  auto loaded = sign::Signer::Load(KeyFixture("private.pem"), "");
  ASSERT_TRUE(loaded.ok());
  sign::Signer signer = *std::move(loaded);
  EXPECT_TRUE(signer.Sign("abc", false, false).ok());
  sign::Signer taken = std::move(signer);
  EXPECT_TRUE(taken.Sign("abc", false, false).ok());
  // The key went to taken with the move, so signer must report the same error as one that never
  // loaded a key.
  EXPECT_EQ(signer.Sign("abc", false, false).error().message(),  // NOLINT(bugprone-use-after-move)
            "private key not initialized");
}

}  // namespace
