// Reading private and public keys in every form the openssl command line
// writes, and in hand-edited variants of them.
#include "key_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "internal/passphrase.h"
#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/scratch.h"
#include "support/text.h"
#include "util/hex.h"
#include "util/syserr.h"

namespace {

using testing_support::KeyFixture;
using testing_support::KeyFixtureText;
using testing_support::kPassphrase;
using testing_support::kSecretMark;
using testing_support::ReadFileText;
using testing_support::ReplaceAll;
using testing_support::ScratchFile;

constexpr const char* kDecodePrivate = "failed to decode private key";
constexpr const char* kParsePrivate = "failed to parse private key certificate";
constexpr const char* kNotRSA = "not an RSA private key";
constexpr const char* kWrongPassphrase =
    "failed to decrypt private key: decryption password incorrect";
constexpr const char* kDecodePublic = "failed to decode public key";
constexpr const char* kParsePublic = "failed to parse public key";
constexpr const char* kConvertPublic = "failed to convert parsed public key";

struct Case {
  std::string name;        // what the case shows
  std::string path;        // key file
  std::string passphrase;  // command-line value (private keys only)
  std::string error;       // expected message; empty for success
  int bits = 2048;         // modulus size on success
};

// Whether the case's bytes can be given directly: the file is a regular one
// this process can read, and the case is not about reading it.
bool hasBytes(const Case& c) {
  struct stat st;
  return stat(c.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(c.path.c_str(), R_OK) == 0 && c.error.rfind("read ", 0) != 0;
}

void checkPrivate(const Case& c) {
  util::Result<sign::PKey> key = sign::ReadPrivateKey(c.path, c.passphrase);
  const util::Error& err = key.error();
  EXPECT_EQ(err.message(), c.error) << c.name;
  if (c.error.empty()) {
    ASSERT_TRUE(key.ok() && *key) << c.name;
    EXPECT_TRUE(EVP_PKEY_is_a(key->get(), "RSA")) << c.name;
    EXPECT_EQ(EVP_PKEY_get_bits(key->get()), c.bits) << c.name;
  } else {
    EXPECT_FALSE(key.ok()) << c.name;
  }
  EXPECT_EQ(err.message().find(kSecretMark), std::string::npos) << c.name;
  EXPECT_EQ(err.message().find('\n'), std::string::npos) << c.name;
  // The same bytes given directly load, or fail, alike.
  if (hasBytes(c)) {
    const sign::SecretBytes pass = sign::internal::ResolvePassphrase(c.passphrase);
    EXPECT_EQ(sign::ParsePrivateKey(ReadFileText(c.path), pass.view()).error().message(), c.error)
        << c.name << ", from bytes";
  }
}

void checkPublic(const Case& c) {
  util::Result<sign::PKey> key = sign::ReadPublicKey(c.path);
  EXPECT_EQ(key.error().message(), c.error) << c.name;
  if (hasBytes(c)) {
    EXPECT_EQ(sign::ParsePublicKey(ReadFileText(c.path)).error().message(), c.error)
        << c.name << ", from bytes";
  }
  if (c.error.empty()) {
    ASSERT_TRUE(key.ok() && *key) << c.name;
    EXPECT_EQ(EVP_PKEY_get_bits(key->get()), c.bits) << c.name;
  } else {
    EXPECT_FALSE(key.ok()) << c.name;
  }
}

TEST(ReadPrivateKey, FormsMadeByOpenSSL) {
  const Case cases[] = {
      {"PKCS#1", KeyFixture("private.pem"), "", ""},
      {"PKCS#8", KeyFixture("private-pkcs8.pem"), "", ""},
      {"1024 bits", KeyFixture("private-1024.pem"), "", "", 1024},
      {"4096 bits", KeyFixture("private-4096.pem"), "", "", 4096},
      {"384 bits", KeyFixture("private-384.pem"), "", "", 384},
      {"three primes", KeyFixture("private-3-primes.pem"), "", ""},
      {"clear key ignores a passphrase", KeyFixture("private.pem"), "anything", ""},
      {"DES-CBC", KeyFixture("private-des-cbc.pem"), kPassphrase, ""},
      {"DES-EDE3-CBC", KeyFixture("private-des-ede3-cbc.pem"), kPassphrase, ""},
      {"AES-128-CBC", KeyFixture("private-aes-128-cbc.pem"), kPassphrase, ""},
      {"AES-192-CBC", KeyFixture("private-aes-192-cbc.pem"), kPassphrase, ""},
      {"AES-256-CBC", KeyFixture("private-aes-256-cbc.pem"), kPassphrase, ""},
      {"empty passphrase", KeyFixture("private-aes-128-cbc-empty-pass.pem"), "", ""},
      {"literal passphrase with blanks", KeyFixture("private-aes-128-cbc-inner-blank.pem"),
       "sw fixture pass Zq7xK2 inner", ""},
      // The padding check of these fixtures fails under the wrong passphrase;
      // one in a few hundred keys would instead decrypt to garbage.
      {"DES-CBC, wrong passphrase", KeyFixture("private-des-cbc.pem"), "wrong", kWrongPassphrase},
      {"DES-EDE3-CBC, wrong passphrase", KeyFixture("private-des-ede3-cbc.pem"), "wrong",
       kWrongPassphrase},
      {"AES-128-CBC, wrong passphrase", KeyFixture("private-aes-128-cbc.pem"), "wrong",
       kWrongPassphrase},
      {"AES-192-CBC, wrong passphrase", KeyFixture("private-aes-192-cbc.pem"), "wrong",
       kWrongPassphrase},
      {"AES-256-CBC, wrong passphrase", KeyFixture("private-aes-256-cbc.pem"), "wrong",
       kWrongPassphrase},
      {"encrypted key, no passphrase", KeyFixture("private-aes-256-cbc.pem"), "", kWrongPassphrase},
      {"passphrase with a changed case", KeyFixture("private-aes-128-cbc.pem"),
       ReplaceAll(kPassphrase, "Zq", "zq"), kWrongPassphrase},
      {"encrypted PKCS#8", KeyFixture("private-pkcs8-encrypted.pem"), kPassphrase, kParsePrivate},
      {"EC key, SEC 1", KeyFixture("ec-sec1.pem"), "", kParsePrivate},
      {"EC key, PKCS#8", KeyFixture("ec-pkcs8.pem"), "", kNotRSA},
      {"Ed25519, PKCS#8", KeyFixture("ed25519.pem"), "", kNotRSA},
      {"X25519, PKCS#8", KeyFixture("x25519.pem"), "", kNotRSA},
      {"RSA-PSS key", KeyFixture("rsa-pss.pem"), "", kNotRSA},
      {"certificate", KeyFixture("cert.pem"), "", kParsePrivate},
      {"public key", KeyFixture("public.pem"), "", kParsePrivate},
      {"byte after the key", KeyFixture("private-trailing-byte.pem"), "", kParsePrivate},
      {"modulus not p*q", KeyFixture("private-bad-modulus.pem"), "", kParsePrivate},
      {"d not the inverse of e", KeyFixture("private-bad-exponent.pem"), "", kParsePrivate},
      {"dP not d mod (p-1)", KeyFixture("private-bad-crt.pem"), "", kParsePrivate},
      {"dQ not d mod (q-1)", KeyFixture("private-bad-crt-dq.pem"), "", kParsePrivate},
      {"qInv not the inverse of q mod p", KeyFixture("private-bad-crt-qinv.pem"), "",
       kParsePrivate},
      // e = 1 signs nothing: each "signature" is the encoded digest itself.
      {"public exponent 1", KeyFixture("private-exponent-1.pem"), "", kParsePrivate},
      {"even public exponent", KeyFixture("private-exponent-even.pem"), "", kParsePrivate},
      {"no PEM block", KeyFixture("passphrase.txt"), "", kDecodePrivate},
      {"missing file", "no-such-dir/private.key", "",
       util::SysError("open", "no-such-dir/private.key", ENOENT).message()},
  };
  for (const Case& c : cases) checkPrivate(c);
}

// Key files are read up to 16 MiB, and the bound holds while reading: a
// file that never ends fails too.
TEST(ReadKey, SizeBound) {
  const size_t limit = size_t{16} << 20;
  const std::string pem = KeyFixtureText("private.pem");
  const std::string pub = KeyFixtureText("public.pem");
  const std::string full = ScratchFile("key-16m", pem + std::string(limit - pem.size(), '\n'));
  const std::string over =
      ScratchFile("key-16m-1", pem + std::string(limit + 1 - pem.size(), '\n'));
  const std::string pubOver =
      ScratchFile("pub-16m-1", pub + std::string(limit + 1 - pub.size(), '\n'));
  auto tooLarge = [](const std::string& path) {
    return util::SysError("read", path, EFBIG).message();
  };
  const Case privateCases[] = {
      {"16 MiB", full, "", ""},
      {"16 MiB and one byte", over, "", tooLarge(over)},
      {"endless", "/dev/zero", "", tooLarge("/dev/zero")},
  };
  for (const Case& c : privateCases) checkPrivate(c);
  const Case publicCases[] = {
      {"16 MiB and one byte", pubOver, "", tooLarge(pubOver)},
      {"endless", "/dev/zero", "", tooLarge("/dev/zero")},
  };
  for (const Case& c : publicCases) checkPublic(c);
}

TEST(ReadPrivateKey, PassphraseFromFile) {
  const std::string aes = KeyFixture("private-aes-128-cbc.pem");
  const Case cases[] = {
      {"LF", aes, KeyFixture("passphrase.txt"), ""},
      {"CR LF", aes, KeyFixture("passphrase-crlf.txt"), ""},
      {"blanks around", aes, KeyFixture("passphrase-blanks.txt"), ""},
      {"DES-CBC", KeyFixture("private-des-cbc.pem"), KeyFixture("passphrase.txt"), ""},
      {"blanks inside stay", KeyFixture("private-aes-128-cbc-inner-blank.pem"),
       KeyFixture("passphrase-inner-blank.txt"), ""},
      {"Unicode blanks around", aes,
       ScratchFile("pass-unicode", "\xe3\x80\x80\xc2\xa0" + kPassphrase + "\xe2\x80\xa8\xc2\x85\n"),
       ""},
      {"file content wins over the literal value", aes,
       ScratchFile(kPassphrase, "something else\n"), kWrongPassphrase},
      {"no such file: the value itself", aes, kPassphrase, ""},
      {"a directory: the value itself", KeyFixture("private.pem"), testing_support::ScratchDir(),
       ""},
      {"a file of blanks: the empty passphrase", KeyFixture("private-aes-128-cbc-empty-pass.pem"),
       ScratchFile("pass-blank", " \t\r\n"), ""},
      {"a bare NEL byte is no white space", aes, ScratchFile("pass-nel", kPassphrase + "\x85"),
       kWrongPassphrase},
      // Above 64 KiB a file is no passphrase file: its name is the value.
      {"a file of 64 KiB", aes,
       ScratchFile("pass-64k", kPassphrase + std::string(65536 - kPassphrase.size(), '\n')), ""},
      {"an endless file: the value itself", aes, "/dev/zero", kWrongPassphrase},
  };
  for (const Case& c : cases) checkPrivate(c);
}

// The file one byte over the bound is named relative to a directory entered,
// so that the wrong passphrase its name gives is the same in every run. A
// name holding a random directory decrypts, about one run in 256, into bytes
// that end in a valid padding pattern, and then fails to parse instead.
class OversizedPassphraseFile : public testing_support::ScratchTest {
 protected:
  OversizedPassphraseFile() : ScratchTest("sealwright-passphrase") {}
};

TEST_F(OversizedPassphraseFile, ItsNameIsTheValue) {
  Enter();
  put("pass-64k-1", kPassphrase + std::string(65537 - kPassphrase.size(), '\n'));
  checkPrivate({"a file of 64 KiB and one byte: the value itself",
                KeyFixture("private-aes-128-cbc.pem"), "pass-64k-1", kWrongPassphrase});
}

// Edits of private.pem's text that must not change how it loads.
TEST(ReadPrivateKey, PEMLayout) {
  const std::string pem = KeyFixtureText("private.pem");
  const std::string pkcs8 = KeyFixtureText("private-pkcs8.pem");
  const std::string cert = KeyFixtureText("cert.pem");
  const std::string crlf = ReplaceAll(pem, "\n", "\r\n");
  auto file = [](const std::string& name, const std::string& text) {
    return ScratchFile(name, text);
  };
  const Case cases[] = {
      {"CR LF", file("crlf", crlf), "", ""},
      {"comments before and after", file("comments", "a comment\n\n" + pem + "trailing text\n"), "",
       ""},
      {"no final LF", file("no-lf", pem.substr(0, pem.size() - 1)), "", ""},
      {"blanks after each line", file("blanks", ReplaceAll(pem, "\n", " \t\n")), "", ""},
      {"blanks inside the body", file("inner-blanks", ReplaceAll(pem, "MII", "M I\tI")), "", ""},
      {"certificate first", file("cert-first", cert + pem), "", kParsePrivate},
      {"key first", file("key-first", pem + cert), "", ""},
      {"wrong END label", file("wrong-end", ReplaceAll(pem, "END RSA PRIVATE", "END PRIVATE")), "",
       kDecodePrivate},
      {"text after END marker", file("end-text", ReplaceAll(pem, "KEY-----\n", "KEY----- x\n")), "",
       kDecodePrivate},
      {"BEGIN not closed",
       file("begin-open",
            ReplaceAll(pem, "BEGIN RSA PRIVATE KEY-----", "BEGIN RSA PRIVATE KEY----")),
       "", kDecodePrivate},
      {"body not Base64", file("bad-body", ReplaceAll(pem, "MII", "MI*")), "", kDecodePrivate},
      {"bad block, then a good one", file("bad-then-good", ReplaceAll(pem, "MII", "MI*") + pem), "",
       ""},
      {"byte-order mark", file("bom", "\xef\xbb\xbf" + pem), "", kDecodePrivate},
      {"byte-order mark, then a second block", file("bom-two", "\xef\xbb\xbf" + pem + pem), "", ""},
      {"indented BEGIN", file("indented", "  " + pem), "", kDecodePrivate},
      {"PKCS#8 under the PKCS#1 label",
       file("label-8", ReplaceAll(pkcs8, "PRIVATE KEY", "RSA PRIVATE KEY")), "", ""},
      {"PKCS#1 under another label",
       file("label-1", ReplaceAll(pem, "RSA PRIVATE KEY", "WHATEVER")), "", ""},
      {"empty body",
       file("empty", "-----BEGIN RSA PRIVATE KEY-----\n-----END RSA PRIVATE KEY-----\n"), "",
       kParsePrivate},
      // A CR not directly before an LF is text: these lines are no markers.
      {"CR at the end of the file", file("end-cr", pem.substr(0, pem.size() - 1) + "\r"), "",
       kDecodePrivate},
      {"BEGIN line ending CR CR LF",
       file("begin-crcrlf",
            ReplaceAll(pem, "BEGIN RSA PRIVATE KEY-----\n", "BEGIN RSA PRIVATE KEY-----\r\r\n")),
       "", kDecodePrivate},
      {"CR CR LF throughout", file("crcrlf", ReplaceAll(pem, "\n", "\r\r\n")), "", kDecodePrivate},
  };
  for (const Case& c : cases) checkPrivate(c);
}

// Changes to the DEK-Info header of an AES-128-CBC key, and bodies that
// cannot be decrypted.
TEST(ReadPrivateKey, DecryptionFailures) {
  const std::string aes = KeyFixtureText("private-aes-128-cbc.pem");
  size_t at = aes.find("DEK-Info: ");
  ASSERT_NE(at, std::string::npos);
  size_t eol = aes.find('\n', at);
  const std::string header = aes.substr(at, eol - at);
  const std::string iv = header.substr(header.find(',') + 1);
  auto withHeader = [&](const std::string& name, const std::string& newHeader) {
    return ScratchFile(name, ReplaceAll(aes, header, newHeader));
  };
  auto encrypted = [](const std::string& name, const std::string& dekInfo,
                      const std::string& body) {
    return ScratchFile(name, "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: " +
                                 dekInfo + "\n\n" + body + "\n-----END RSA PRIVATE KEY-----\n");
  };
  const std::string decrypt = "failed to decrypt private key: ";
  const std::string zeroIV(32, '0');
  const Case cases[] = {
      {"blank after the comma", withHeader("blank", "DEK-Info: AES-128-CBC, " + iv), kPassphrase,
       decrypt + util::HexDecode(" " + iv).error().message()},
      {"lower-case mode", withHeader("lower", "DEK-Info: aes-128-cbc," + iv), kPassphrase,
       decrypt + "unknown encryption mode"},
      {"unknown mode", withHeader("unknown", "DEK-Info: AES-128-CFB," + iv), kPassphrase,
       decrypt + "unknown encryption mode"},
      {"no comma", withHeader("comma", "DEK-Info: AES-128-CBC"), kPassphrase,
       decrypt + "malformed DEK-Info header"},
      {"odd IV", withHeader("odd", "DEK-Info: AES-128-CBC," + iv.substr(1)), kPassphrase,
       decrypt + util::HexDecode(iv.substr(1)).error().message()},
      {"IV of a DES block", withHeader("short-iv", "DEK-Info: AES-128-CBC," + iv.substr(16)),
       kPassphrase, decrypt + "incorrect IV size"},
      {"lower-case IV digits",
       withHeader("lower-iv",
                  "DEK-Info: AES-128-CBC," + ReplaceAll(ReplaceAll(iv, "A", "a"), "B", "b")),
       kPassphrase, ""},
      {"blanks around name and value",
       withHeader("spaced", " DEK-Info \t:  AES-128-CBC," + iv + " "), kPassphrase, ""},
      {"header name in lower case is no DEK-Info",
       withHeader("dek-lower", "dek-info: AES-128-CBC," + iv), kPassphrase, kParsePrivate},
      {"body not whole blocks",
       encrypted("partial", "AES-128-CBC," + zeroIV, "AAAAAAAAAAAAAAAAAAAA"), "",
       decrypt + "encrypted data is not a multiple of the block size"},
      {"empty body", encrypted("empty", "AES-128-CBC," + zeroIV, ""), "",
       decrypt + "invalid padding"},
      // Decrypts to 14 bytes of "A" and then 05 02: the last byte alone
      // would pass for padding.
      {"padding right in its last byte only",
       encrypted("pad-last-only", "AES-128-CBC,00112233445566778899AABBCCDDEEFF",
                 "aBKzwq6JM2wvuymK5+VtLg=="),
       "pw", kWrongPassphrase},
  };
  for (const Case& c : cases) checkPrivate(c);
}

TEST(ReadPublicKey, Forms) {
  const std::string pub = KeyFixtureText("public.pem");
  const Case cases[] = {
      {"PKIX", KeyFixture("public.pem"), "", ""},
      {"1024 bits", KeyFixture("public-1024.pem"), "", "", 1024},
      {"4096 bits", KeyFixture("public-4096.pem"), "", "", 4096},
      {"CR LF", ScratchFile("pub-crlf", ReplaceAll(pub, "\n", "\r\n")), "", ""},
      {"comments", ScratchFile("pub-comments", "key:\n" + pub + "end\n"), "", ""},
      {"headers, DEK-Info included, are ignored",
       ScratchFile("pub-dek", ReplaceAll(pub, "KEY-----\n",
                                         "KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,"
                                         "00112233445566778899AABBCCDDEEFF\n\n")),
       "", ""},
      {"bare PKCS#1", KeyFixture("public-pkcs1.pem"), "", kParsePublic},
      {"certificate", KeyFixture("cert.pem"), "", kParsePublic},
      {"private key", KeyFixture("private.pem"), "", kParsePublic},
      {"byte after the key", KeyFixture("public-trailing-byte.pem"), "", kParsePublic},
      {"exponent 3, the smallest usable", KeyFixture("public-exponent-3.pem"), "", "", 1024},
      {"exponent 1", KeyFixture("public-exponent-1.pem"), "", kParsePublic},
      {"even exponent", KeyFixture("public-exponent-even.pem"), "", kParsePublic},
      {"EC", KeyFixture("ec-public.pem"), "", kConvertPublic},
      {"Ed25519", KeyFixture("ed25519-public.pem"), "", kConvertPublic},
      {"DSA", KeyFixture("dsa-public.pem"), "", kConvertPublic},
      {"RSA-PSS", KeyFixture("rsa-pss-public.pem"), "", kConvertPublic},
      {"wrong END label", ScratchFile("pub-end", ReplaceAll(pub, "END PUBLIC", "END RSA PUBLIC")),
       "", kDecodePublic},
      {"byte-order mark", ScratchFile("pub-bom", "\xef\xbb\xbf" + pub), "", kDecodePublic},
      {"indented BEGIN", ScratchFile("pub-indent", " " + pub), "", kDecodePublic},
      {"no PEM block", KeyFixture("README"), "", kDecodePublic},
      {"missing file", "public.key", "", util::SysError("open", "public.key", ENOENT).message()},
  };
  for (const Case& c : cases) checkPublic(c);
}

}  // namespace
