// Signing and verification in a process that never loaded a key.
#include <gtest/gtest.h>

#include "pkg/sign/sign.h"

namespace {

TEST(NoKeyLoaded, EveryOperationSaysSo) {
  EXPECT_EQ(sign::ComputeSignature("", sign::Digest::SHA256).second.message(),
            "private key not initialized");
  EXPECT_EQ(sign::ComputeSignature("abc", sign::Digest::None).second.message(),
            "private key not initialized");

  auto [list, err] = sign::ComputeSignatures("abc", false, false);
  EXPECT_EQ(err.message(), "private key not initialized");
  EXPECT_TRUE(list.empty());

  sign::Signature sha256{sign::Digest::SHA256, std::string(sign::kTagSHA256),
                         std::string(256, 'x')};
  sign::Signature sha1{sign::Digest::SHA1, std::string(sign::kTagSHA1), std::string(256, 'x')};
  EXPECT_EQ(sign::VerifySignature("", sha256).message(), "public key not initialized");
  EXPECT_EQ(sign::VerifySignatures("abc", {sha256, sha1}).message(),
            "sha256(2): public key not initialized");
  EXPECT_EQ(sign::VerifySignatures("abc", {sha1}).message(), "sha1(1): public key not initialized");
  EXPECT_EQ(sign::VerifySignatures("abc", {}).message(), "no signatures used");
}

}  // namespace
