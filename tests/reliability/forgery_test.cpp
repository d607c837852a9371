// Crafted signatures against the real binary in checking mode. The test
// signs with the private key itself, so that each forgery differs from a
// genuine file, which must be valid, in exactly one way.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/scratch.h"
#include "support/text.h"
#include "support/tool.h"

namespace reliability {
namespace {

using testing_support::KeyFixture;
using testing_support::Launch;
using testing_support::LinesWith;
using testing_support::ReadFileText;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::WriteFileText;

const std::string kContent = "<custom_item>\n  description : \"forgery target\"\n</custom_item>\n";

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The input followed by its length, as every digest of the tool covers it.
std::string message(const std::string& input) {
  std::string out = input;
  const size_t n = input.size();
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(n >> shift & 0xff);
  return out;
}

std::string digest(const EVP_MD* md, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &size, md, nullptr), 1);
  return std::string(reinterpret_cast<char*>(out), size);
}

class Forgery : public testing_support::ScratchTest {
 protected:
  Forgery() : ScratchTest("sealwright-forgery") {}
  void SetUp() override {
    ScratchTest::SetUp();
    const std::string pem = ReadFileText(KeyFixture("private.pem"));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), -1), BIO_free);
    key_.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_NE(key_, nullptr);
    BIGNUM* n = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_RSA_N, &n), 1);
    modulus_.assign(static_cast<size_t>(BN_num_bytes(n)), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(modulus_.data()));
    BN_free(n);
  }

  // RSASSA-PKCS1-v1_5 over the digest d, wrapped in the DigestInfo of md.
  std::string sign(const EVP_MD* md, const std::string& d) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr), EVP_PKEY_CTX_free);
    size_t size = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(d.data());
    EXPECT_TRUE(ctx && EVP_PKEY_sign_init(ctx.get()) == 1 &&
                EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
                EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1 &&
                EVP_PKEY_sign(ctx.get(), nullptr, &size, in, d.size()) == 1);
    std::string out(size, '\0');
    EXPECT_EQ(
        EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, in, d.size()),
        1);
    out.resize(size);
    return out;
  }

  // The modulus of the PKIX public key in the PEM file at path.
  static std::string modulusOf(const std::string& path) {
    const std::string pem = ReadFileText(path);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), -1), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    BIGNUM* n = nullptr;
    if (!key || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n) != 1) return "";
    std::string out(static_cast<size_t>(BN_num_bytes(n)), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(n);
    return out;
  }

  static std::string line256(const std::string& value) { return "#TRUST-RSA-SHA256 " + hex(value); }
  static std::string line1(const std::string& value) { return "#TRUSTED " + hex(value); }

  // The genuine SHA-256 value of content, and the SHA-1 value over a given
  // SHA-256 line and content.
  std::string genuine256(const std::string& content) {
    return sign(EVP_sha256(), digest(EVP_sha256(), message(content)));
  }
  std::string genuine1(const std::string& sha256Line, const std::string& content) {
    return sign(EVP_sha1(), digest(EVP_sha1(), message(sha256Line + "\n" + content)));
  }

  // A file with both lines: the SHA-1 value is made over the SHA-256 line as
  // given, so that only what the case changes can fail.
  std::string bothLines(const std::string& v256, const std::string& content) {
    const std::string l256 = line256(v256);
    return line1(genuine1(l256, content)) + "\n" + l256 + "\n" + content;
  }

  void put(const std::string& name, const std::string& text) {
    WriteFileText(dir_ + "/" + name, text);
    names_.push_back(name);
  }

  // Checks every file put so far; the per-file line of each, by name.
  std::map<std::string, std::string> checkAll() {
    Launch launch = launchHere({"-C", "-k", KeyFixture("public.pem"), "."});
    Result r = RunTool(launch);
    EXPECT_EQ(r.status, 0);
    std::map<std::string, std::string> verdicts;
    for (const std::string& line : LinesWith(r.err, "<ts> ")) {
      for (const char* word : {"Valid   - ", "INVALID - ", "NONE    - ",
                               "ERROR: File does not appear to be an .audit file - "}) {
        const size_t at = line.find(word);
        if (at != 5) continue;
        const std::string rest = line.substr(at + std::string(word).size());
        verdicts[rest.substr(0, rest.find(' '))] = line.substr(5);
      }
    }
    EXPECT_EQ(verdicts.size(), names_.size()) << "not one verdict per file";
    return verdicts;
  }

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
  std::string modulus_;
  std::vector<std::string> names_;
};

// The first line of a verdict names the check that failed.
testing::AssertionResult invalidBy(const std::map<std::string, std::string>& verdicts,
                                   const std::string& name, const std::string& check) {
  auto at = verdicts.find(name);
  if (at == verdicts.end()) return testing::AssertionFailure() << name << ": no verdict";
  if (at->second.rfind("INVALID - " + name + " - " + check + ": ", 0) == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << at->second;
}

TEST_F(Forgery, CraftedSignaturesAreInvalid) {
  const std::string v256 = genuine256(kContent);
  const std::string genuine = bothLines(v256, kContent);
  put("genuine.audit", genuine);
  const std::string v1 = genuine1(line256(v256), kContent);

  // Every bit of either value flipped.
  for (size_t bit = 0; bit < 8 * v256.size(); ++bit) {
    std::string f256 = v256, f1 = v1;
    f256[bit / 8] = static_cast<char>(f256[bit / 8] ^ (1 << bit % 8));
    f1[bit / 8] = static_cast<char>(f1[bit / 8] ^ (1 << bit % 8));
    put("v256-" + std::to_string(bit), bothLines(f256, kContent));
    put("v1-" + std::to_string(bit), line1(f1) + "\n" + line256(v256) + "\n" + kContent);
  }

  // The DigestInfo of the other hash, over the message the line covers.
  const std::string sha1Over256 = sign(EVP_sha1(), digest(EVP_sha1(), message(kContent)));
  put("other-info-256", bothLines(sha1Over256, kContent));
  put("other-info-256-alone", line256(sha1Over256) + "\n" + kContent);
  const std::string chained = line256(v256) + "\n" + kContent;
  const std::string sha256Over1 = sign(EVP_sha256(), digest(EVP_sha256(), message(chained)));
  put("other-info-1", line1(sha256Over1) + "\n" + line256(v256) + "\n" + kContent);
  const std::string alone = sign(EVP_sha256(), digest(EVP_sha256(), message(kContent)));
  put("other-info-1-alone", line1(alone) + "\n" + kContent);

  // Values of the wrong length or outside the signatures' range.
  std::string plusOne = modulus_, minusOne = modulus_;
  for (size_t i = plusOne.size(); i-- > 0 && ++reinterpret_cast<unsigned char&>(plusOne[i]) == 0;) {
  }
  for (size_t i = minusOne.size();
       i-- > 0 && reinterpret_cast<unsigned char&>(minusOne[i])-- == 0;) {
  }
  const std::map<std::string, std::string> values = {
      {"zero-added", std::string(1, '\0') + v256},
      {"modulus", modulus_},
      {"modulus-plus-one", plusOne},
      {"modulus-minus-one", minusOne},
      {"all-zeros", std::string(modulus_.size(), '\0')},
      {"all-ones", std::string(modulus_.size(), '\xff')},
      {"one", std::string(modulus_.size() - 1, '\0') + '\1'},
      {"empty", ""},
  };
  for (const auto& [label, value] : values) {
    put("value256-" + label, bothLines(value, kContent));
    const std::string v = label == "zero-added" ? std::string(1, '\0') + v1 : value;
    put("value1-" + label, line1(v) + "\n" + line256(v256) + "\n" + kContent);
  }

  // A leading zero byte removed: contents whose genuine value begins with one.
  std::string zero256, zero1;
  for (int i = 0; zero256.empty() || zero1.empty(); ++i) {
    ASSERT_LT(i, 100000);
    const std::string content = kContent + "<item>" + std::to_string(i) + "</item>\n";
    const std::string s256 = genuine256(content);
    if (zero256.empty() && s256[0] == '\0') {
      zero256 = content;
      put("genuine-zero256", bothLines(s256, content));
      put("zero-removed-256", bothLines(s256.substr(1), content));
    }
    const std::string s1 = genuine1(line256(s256), content);
    if (zero1.empty() && s1[0] == '\0') {
      zero1 = content;
      put("genuine-zero1", line1(s1) + "\n" + line256(s256) + "\n" + content);
      put("zero-removed-1", line1(s1.substr(1)) + "\n" + line256(s256) + "\n" + content);
    }
  }

  const auto verdicts = checkAll();
  for (const char* name : {"genuine.audit", "genuine-zero256", "genuine-zero1"}) {
    EXPECT_EQ(verdicts.at(name), std::string("Valid   - ") + name);
  }
  for (size_t bit = 0; bit < 8 * v256.size(); ++bit) {
    EXPECT_TRUE(invalidBy(verdicts, "v256-" + std::to_string(bit), "sha256(2)"));
    EXPECT_TRUE(invalidBy(verdicts, "v1-" + std::to_string(bit), "sha1(2)"));
  }
  EXPECT_TRUE(invalidBy(verdicts, "other-info-256", "sha256(2)"));
  EXPECT_TRUE(invalidBy(verdicts, "other-info-256-alone", "sha256(1)"));
  EXPECT_TRUE(invalidBy(verdicts, "other-info-1", "sha1(2)"));
  EXPECT_TRUE(invalidBy(verdicts, "other-info-1-alone", "sha1(1)"));
  for (const auto& [label, value] : values) {
    EXPECT_TRUE(invalidBy(verdicts, "value256-" + label, "sha256(2)"));
    EXPECT_TRUE(invalidBy(verdicts, "value1-" + label, "sha1(2)"));
  }
  EXPECT_TRUE(invalidBy(verdicts, "zero-removed-256", "sha256(2)"));
  EXPECT_TRUE(invalidBy(verdicts, "zero-removed-1", "sha1(2)"));
  std::cout << "forgeries checked: " << names_.size() - 3 << "\n";
}

// Every bit of a genuine signed file flipped: none of these files is valid,
// except where the flip only changes the case of a hex digit, which keeps
// the value.
TEST_F(Forgery, NoFlippedBitOfAGenuineFileIsValid) {
  const std::string genuine = bothLines(genuine256(kContent), kContent);
  const size_t lines = genuine.size() - kContent.size();
  std::map<std::string, bool> caseOnly;
  for (size_t bit = 0; bit < 8 * genuine.size(); ++bit) {
    std::string text = genuine;
    const char before = text[bit / 8];
    text[bit / 8] = static_cast<char>(before ^ (1 << bit % 8));
    const std::string name = "flip-" + std::to_string(bit);
    const size_t at = bit / 8, lf = genuine.rfind('\n', at), space = genuine.rfind(' ', at);
    const bool inCode =
        at < lines && space != std::string::npos && (lf == std::string::npos || space > lf);
    caseOnly[name] = inCode && before >= 'a' && before <= 'f' && bit % 8 == 5;
    put(name, text);
  }
  int stillValid = 0;
  for (const auto& [name, verdict] : checkAll()) {
    const bool valid = verdict == "Valid   - " + name;
    EXPECT_EQ(valid, caseOnly.at(name)) << verdict;
    stillValid += valid;
  }
  std::cout << "bits flipped: " << names_.size() << ", of which " << stillValid
            << " only changed the case of a hex digit\n";
}

// With the public exponent 1 the RSA operation is the identity, so the
// "signature" of any content is its encoded digest, which anyone can
// write. Such a key must be refused before any file is checked.
TEST_F(Forgery, PublicExponentOneIsRefused) {
  const std::string key = KeyFixture("public-exponent-1.pem");
  const std::string n = modulusOf(key);
  ASSERT_FALSE(n.empty());
  // EMSA-PKCS1-v1_5: 00 01 FF..FF 00, the DigestInfo of the hash, the digest.
  auto encoded = [&](const std::string& digestInfo, const std::string& d) {
    const std::string t = digestInfo + d;
    return std::string("\x00\x01", 2) + std::string(n.size() - t.size() - 3, '\xff') +
           std::string(1, '\0') + t;
  };
  const std::string info256(
      "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
  const std::string info1("\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00\x04\x14", 15);
  const std::string l256 = line256(encoded(info256, digest(EVP_sha256(), message(kContent))));
  const std::string l1 = line1(encoded(info1, digest(EVP_sha1(), message(l256 + "\n" + kContent))));
  put("forged.audit", l1 + "\n" + l256 + "\n" + kContent);

  Launch launch = launchHere({"-C", "-k", key, "forged.audit"});
  Result r = RunTool(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Invalid public key: failed to parse public key\n");
}

}  // namespace
}  // namespace reliability
