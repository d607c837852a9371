// Signing and verification with RSA keys of several sizes. The key state is
// pointed at the key under test directly; the loaders would refuse a
// second key.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <map>

#include "pkg/sign/key_read.h"
#include "pkg/sign/key_state.h"
#include "pkg/sign/sign.h"
#include "pkg/util/hex.h"
#include "tests/support/files.h"
#include "tests/support/key_fixtures.h"

namespace {

using sign::Digest;
using sign::Signature;
using sign::Signatures;

constexpr const char* kVerifyError = "signature verification failed";

struct KeyPair {
  sign::PKey priv;
  sign::PKey pub;
};

// Keys stay loaded for the whole program, so no key address is reused.
const KeyPair& keys(int bits) {
  static std::map<int, KeyPair> loaded;
  KeyPair& pair = loaded[bits];
  if (!pair.priv) {
    std::string suffix = bits == 2048 ? "" : "-" + std::to_string(bits);
    pair.priv =
        sign::readPrivateKey(testing_support::KeyFixture("private" + suffix + ".pem"), "").first;
    pair.pub = sign::readPublicKey(testing_support::KeyFixture("public" + suffix + ".pem")).first;
    if (!pair.priv || !pair.pub) std::abort();
  }
  return pair;
}

void useKeys(int bits) {
  sign::privKey = keys(bits).priv.get();
  sign::pubKey = keys(bits).pub.get();
}

std::string lengthSuffix(size_t n) {
  return {static_cast<char>(n >> 24 & 0xff), static_cast<char>(n >> 16 & 0xff),
          static_cast<char>(n >> 8 & 0xff), static_cast<char>(n & 0xff)};
}

// Verifies with libcrypto's one-shot interface over a message built here,
// independent of the code under test.
bool verifiesOver(const std::string& message, const Signature& sig, int bits) {
  const EVP_MD* md = sig.Hash == Digest::SHA1 ? EVP_sha1() : EVP_sha256();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, keys(bits).pub.get()) == 1 &&
            EVP_DigestVerify(
                ctx, reinterpret_cast<const unsigned char*>(sig.Bytes.data()), sig.Bytes.size(),
                reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

// A signature made here, independent of the code under test.
Signature signedHere(const std::string& message, Digest hash, int bits) {
  const EVP_MD* md = hash == Digest::SHA1 ? EVP_sha1() : EVP_sha256();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t size = 0;
  std::string value;
  if (EVP_DigestSignInit(ctx, nullptr, md, nullptr, keys(bits).priv.get()) == 1 &&
      EVP_DigestSign(ctx, nullptr, &size, nullptr, 0) == 1) {
    value.resize(size);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(value.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
  }
  EVP_MD_CTX_free(ctx);
  std::string tag(hash == Digest::SHA1 ? sign::kTagSHA1 : sign::kTagSHA256);
  return Signature{hash, tag, value};
}

TEST(ComputeSignatures, WorkedExampleAbc) {
  useKeys(2048);
  auto [list, err] = sign::ComputeSignatures("abc", false, false);
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(list.size(), 2u);
  const Signature& sha256 = list[0];
  const Signature& sha1 = list[1];
  EXPECT_EQ(sha256.Hash, Digest::SHA256);
  EXPECT_EQ(sha256.Name, "TRUST-RSA-SHA256");
  EXPECT_EQ(sha256.Bytes.size(), 256u);
  EXPECT_EQ(sha1.Hash, Digest::SHA1);
  EXPECT_EQ(sha1.Name, "TRUSTED");
  EXPECT_EQ(sha1.Bytes.size(), 256u);

  EXPECT_TRUE(verifiesOver(std::string("abc\0\0\0\3", 7), sha256, 2048));
  std::string chained = "#TRUST-RSA-SHA256 " + util::HexEncode(sha256.Bytes) + "\nabc";
  ASSERT_EQ(chained.size(), 534u);
  EXPECT_TRUE(verifiesOver(chained + std::string("\0\0\x02\x16", 4), sha1, 2048));

  auto [only1, err1] = sign::ComputeSignatures("abc", true, false);
  ASSERT_FALSE(err1) << err1.message();
  ASSERT_EQ(only1.size(), 1u);
  EXPECT_EQ(only1[0].Hash, Digest::SHA1);
  EXPECT_TRUE(verifiesOver(std::string("abc\0\0\0\3", 7), only1[0], 2048));
}

TEST(ComputeSignatures, ChainedMessageWith4096BitKey) {
  useKeys(4096);
  auto [list, err] = sign::ComputeSignatures("abc", false, false);
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Bytes.size(), 512u);
  std::string chained = list[0].ToString() + "\nabc";
  ASSERT_EQ(chained.size(), 1046u);
  EXPECT_TRUE(verifiesOver(chained + std::string("\0\0\x04\x16", 4), list[1], 4096));
  EXPECT_FALSE(sign::VerifySignatures("abc", list));
}

TEST(ComputeSignatures, Flags) {
  useKeys(2048);
  const std::string content = "<item>\n  x\n</item>\n";
  auto [none, e0] = sign::ComputeSignatures(content, false, false);
  auto [sha1Only, e1] = sign::ComputeSignatures(content, true, false);
  auto [sha256Only, e2] = sign::ComputeSignatures(content, false, true);
  auto [both, e3] = sign::ComputeSignatures(content, true, true);
  ASSERT_FALSE(e0 || e1 || e2 || e3);

  ASSERT_EQ(none.size(), 2u);
  EXPECT_TRUE(both.Equals(none));  // both flags act as none, signing is deterministic
  EXPECT_TRUE(none.Equals(both));
  ASSERT_EQ(sha256Only.size(), 1u);
  EXPECT_TRUE(sha256Only[0].Equals(none[0]));
  ASSERT_EQ(sha1Only.size(), 1u);
  EXPECT_EQ(sha1Only[0].Hash, Digest::SHA1);
  EXPECT_FALSE(sha1Only[0].Equals(none[1]));  // over the content alone
  EXPECT_TRUE(verifiesOver(content + lengthSuffix(content.size()), sha1Only[0], 2048));
}

TEST(ComputeSignature, Failures) {
  useKeys(2048);
  auto [list, err] = sign::ComputeSignatures("", false, false);
  EXPECT_EQ(err.message(), "not signing empty data");
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(sign::ComputeSignatures("", true, false).second.message(), "not signing empty data");
  EXPECT_EQ(sign::ComputeSignature("abc", Digest::None).second.message(),
            "unknown hash type requested");
  EXPECT_EQ(sign::ComputeSignature("", Digest::None).second.message(), "not signing empty data");
}

TEST(ComputeSignature, KeyTooShortForSHA256) {
  useKeys(384);
  const std::string tooShort = "failed to sign: message too long for RSA key size";
  EXPECT_EQ(sign::ComputeSignature("abc", Digest::SHA256).second.message(), tooShort);
  auto [list, err] = sign::ComputeSignatures("abc", false, false);
  EXPECT_EQ(err.message(), tooShort);
  EXPECT_TRUE(list.empty());

  // 48 bytes still hold a SHA-1 DigestInfo and its padding.
  auto [sha1Only, err1] = sign::ComputeSignatures("abc", true, false);
  ASSERT_FALSE(err1) << err1.message();
  ASSERT_EQ(sha1Only.size(), 1u);
  EXPECT_EQ(sha1Only[0].Bytes.size(), 48u);
  EXPECT_FALSE(sign::VerifySignatures("abc", sha1Only));

  Signature sha256{Digest::SHA256, std::string(sign::kTagSHA256), std::string(48, '\x01')};
  EXPECT_EQ(sign::VerifySignature("abc", sha256).message(), kVerifyError);
}

TEST(Signatures, KeySizesAndCrossKeys) {
  for (int bits : {1024, 2048, 4096}) {
    useKeys(bits);
    auto [a, errA] = sign::ComputeSignatures("content", false, false);
    auto [b, errB] = sign::ComputeSignatures("content", false, false);
    ASSERT_FALSE(errA || errB) << bits;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].Bytes.size(), static_cast<size_t>(bits / 8)) << bits;
    EXPECT_EQ(a[1].Bytes.size(), static_cast<size_t>(bits / 8)) << bits;
    EXPECT_TRUE(a.Equals(b)) << bits;
    EXPECT_FALSE(sign::VerifySignatures("content", a)) << bits;

    // Checked with the public key of another size.
    int other = bits == 2048 ? 4096 : 2048;
    sign::pubKey = keys(other).pub.get();
    EXPECT_EQ(sign::VerifySignatures("content", a).message(),
              "sha256(2): signature verification failed")
        << bits;
  }
}

TEST(VerifySignatures, WhichSignaturesCountAndCounts) {
  useKeys(2048);
  const std::string content = "<report>\n</report>\n";
  auto [both, err] = sign::ComputeSignatures(content, false, false);
  auto [sha1Only, err1] = sign::ComputeSignatures(content, true, false);
  ASSERT_FALSE(err || err1);
  const Signature& sha256 = both[0];
  const Signature& sha1 = both[1];
  Signature badSha256 = sha256;
  badSha256.Bytes[100] ^= 0x01;
  Signature badSha1 = sha1;
  badSha1.Bytes[0] ^= 0x01;
  // The upper-case form of the SHA-256 line parses to the same signature.
  std::string upper = sha256.ToString();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper.replace(1, sign::kTagSHA256.size(), sign::kTagSHA256);
  auto [upperSha256, parseErr] = sign::ParseSignature(upper);
  ASSERT_FALSE(parseErr) << parseErr.message();

  struct Case {
    const char* name;
    Signatures list;
    std::string error;
  } cases[] = {
      {"both", {sha1, sha256}, ""},
      {"SHA-256 alone", {sha256}, ""},
      {"SHA-1 alone over the content", {sha1Only[0]}, ""},
      {"upper-case SHA-256 line", {sha1, upperSha256}, ""},
      {"invalid SHA-256", {sha1, badSha256}, "sha256(2): signature verification failed"},
      {"SHA-1 over the content alone",
       {sha256, sha1Only[0]},
       "sha1(2): signature verification failed"},
      {"chained SHA-1 without its SHA-256", {sha1}, "sha1(1): signature verification failed"},
      {"later SHA-1 ignored", {sha256, sha1, badSha1}, ""},
      {"first SHA-1 decides", {badSha1, sha256, sha1}, "sha1(3): signature verification failed"},
      {"later SHA-256 ignored", {sha256, badSha256, sha1}, ""},
      {"empty list", {}, "no signatures used"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign::VerifySignatures(content, c.list).message(), c.error) << c.name;
  }

  std::string changed = content;
  changed[3] ^= 0x20;
  EXPECT_EQ(sign::VerifySignatures(changed, both).message(),
            "sha256(2): signature verification failed");
  EXPECT_EQ(sign::VerifySignatures(changed, sha1Only).message(),
            "sha1(1): signature verification failed");
}

TEST(VerifySignature, ValueLengthsAndKinds) {
  useKeys(2048);
  auto [sig, err] = sign::ComputeSignature("abc", Digest::SHA256);
  ASSERT_FALSE(err);
  EXPECT_FALSE(sign::VerifySignature("abc", sig));

  Signature shorter = sig;
  shorter.Bytes.pop_back();
  Signature longer = sig;
  longer.Bytes.push_back('\0');
  Signature leadingZero = sig;
  leadingZero.Bytes.insert(0, 1, '\0');
  Signature empty = sig;
  empty.Bytes.clear();
  Signature otherKind = sig;
  otherKind.Hash = Digest::SHA1;
  for (const Signature& s : {shorter, longer, leadingZero, empty, otherKind}) {
    EXPECT_EQ(sign::VerifySignature("abc", s).message(), kVerifyError);
  }
  Signature noKind = sig;
  noKind.Hash = Digest::None;
  EXPECT_EQ(sign::VerifySignature("abc", noKind).message(), "unknown hash type");

  // An empty input is verified, not refused: its message is four zero bytes.
  Signature overEmpty = signedHere(std::string(4, '\0'), Digest::SHA256, 2048);
  EXPECT_FALSE(sign::VerifySignature("", overEmpty));
  // A 256-byte input ends in 00 00 01 00.
  std::string input(256, 'z');
  Signature over256 = signedHere(input + std::string("\0\0\x01\0", 4), Digest::SHA1, 2048);
  EXPECT_FALSE(sign::VerifySignature(input, over256));
}

// "openssl dgst" with the given arguments, each quoted, its output dropped.
std::string openssl(std::initializer_list<std::string> args) {
  std::string command = "openssl dgst";
  for (const std::string& a : args) {
    command += " '";
    command += a;
    command += "'";
  }
  command += " >/dev/null";
  return command;
}

// Signatures made here must verify with, and equal those of, the openssl
// command line over the same message files.
TEST(Signatures, MatchTheOpenSSLCommandLine) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "the openssl command line is not installed";
  }
  useKeys(2048);
  const std::string content = "<custom_item>\r\n  a\r\n</custom_item>";
  auto [list, err] = sign::ComputeSignatures(content, false, false);
  ASSERT_FALSE(err);
  const std::string sha256Message = content + lengthSuffix(content.size());
  const std::string chained = list[0].ToString() + "\n" + content;
  const std::string sha1Message = chained + lengthSuffix(chained.size());

  struct Case {
    const char* name;
    const char* dgst;
    std::string message;
    const Signature& sig;
  } cases[] = {
      {"sha256", "-sha256", sha256Message, list[0]},
      {"sha1", "-sha1", sha1Message, list[1]},
  };
  for (const Case& c : cases) {
    std::string msg = testing_support::ScratchFile(std::string(c.name) + ".msg", c.message);
    std::string sig = testing_support::ScratchFile(std::string(c.name) + ".sig", c.sig.Bytes);
    std::string theirs = msg + ".theirs";
    std::string verify = openssl(
        {c.dgst, "-verify", testing_support::KeyFixture("public.pem"), "-signature", sig, msg});
    EXPECT_EQ(std::system(verify.c_str()), 0) << c.name;
    std::string make =
        openssl({c.dgst, "-sign", testing_support::KeyFixture("private.pem"), "-out", theirs, msg});
    ASSERT_EQ(std::system(make.c_str()), 0) << c.name;
    EXPECT_EQ(testing_support::ReadFileText(theirs), c.sig.Bytes) << c.name;
  }
}

}  // namespace
