// Signing and verification without a key.
#include <gtest/gtest.h>

#include "sign/signer.h"
#include "sign/verifier.h"

namespace {

// Calls a default-constructed signer and verifier and checks that the missing key is reported as
// an error. The signer reports it ahead of faults in its arguments, such as empty content.
TEST(NoKeyLoaded, EveryOperationSaysSo) {
  sign::Signer signer;
  EXPECT_EQ(signer.SignMessage("", sign::Digest::SHA256).error().message(),
            "private key not initialized");
  // With a key loaded, Digest::None has an error of its own; here the missing key comes first.
  EXPECT_EQ(signer.SignMessage("abc", sign::Digest::None).error().message(),
            "private key not initialized");
  EXPECT_EQ(signer.Sign("abc", false, false).error().message(), "private key not initialized");

  sign::Verifier verifier;
  sign::Signature sha256{sign::Digest::SHA256, std::string(sign::kTagSHA256),
                         std::string(256, 'x')};
  sign::Signature sha1{sign::Digest::SHA1, std::string(sign::kTagSHA1), std::string(256, 'x')};
  EXPECT_EQ(verifier.VerifyMessage("", sha256).message(), "public key not initialized");
  EXPECT_EQ(verifier.Verify("abc", {sha256, sha1}).message(),
            "sha256(2): public key not initialized");
  EXPECT_EQ(verifier.Verify("abc", {sha1}).message(), "sha1(1): public key not initialized");
  // An empty list leaves nothing to check, so its own error appears instead of the missing key.
  EXPECT_EQ(verifier.Verify("abc", {}).message(), "no signatures used");
}

}  // namespace
