// Signing and verification with RSA keys of several sizes, each test with
// signers and verifiers of its own.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <map>

#include "key_read.h"
#include "sign/signature.h"
#include "sign/signer.h"
#include "sign/verifier.h"
#include "support/files.h"
#include "support/key_fixtures.h"
#include "util/hex.h"

namespace {

using sign::Digest;
using sign::LineCheck;
using sign::Signature;
using sign::Signatures;

// Signs content with RSA keys of 384 to 4096 bits and checks the results against the verifier
// under test, libcrypto and the openssl command line. The signed message is the content followed
// by its length in four big-endian bytes. When both signatures are made, the SHA-1 one covers the
// SHA-256 line, a newline and the content, so it depends on the SHA-256 signature before it.
// Verify and VerifyMessage return an error that is false on success, so EXPECT_FALSE around them
// expects a valid signature.
constexpr const char* kVerifyError = "signature verification failed";

std::string keyFixture(const char* kind, int bits) {
  // The 2048-bit files carry no size in their names: "public" with 2048 gives public.pem, with
  // 4096 public-4096.pem.
  std::string suffix = bits == 2048 ? "" : "-" + std::to_string(bits);
  return testing_support::KeyFixture(kind + suffix + ".pem");
}

// The key pairs as libcrypto reads them, for the checks made independently
// of the code under test.
struct KeyPair {
  sign::PKey priv;
  sign::PKey pub;
};

// Pairs are read once per size and kept until the program ends. The returned reference stays valid
// when other sizes are added, because std::map does not move its elements.
const KeyPair& keys(int bits) {
  static std::map<int, KeyPair> loaded;
  KeyPair& pair = loaded[bits];
  // The lookup above inserts an empty pair for a new size, so a null private key means it has yet
  // to be read.
  if (!pair.priv) {
    auto priv = sign::ReadPrivateKey(keyFixture("private", bits), "");
    auto pub = sign::ReadPublicKey(keyFixture("public", bits));
    // ASSERT macros need a function returning void, so a fixture that cannot be read ends the
    // whole test program here.
    if (!priv.ok() || !pub.ok()) std::abort();
    pair.priv = *std::move(priv);
    pair.pub = *std::move(pub);
  }
  return pair;
}

// The code under test: a signer and a verifier of the key pair of bits.
struct Engine {
  sign::Signer signer;
  sign::Verifier verifier;
};

Engine engine(int bits) {
  // Keys are loaded anew on each call, so tests share no signer or verifier, unlike the pairs
  // cached by keys().
  auto signer = sign::Signer::Load(keyFixture("private", bits), "");
  auto verifier = sign::Verifier::Load(keyFixture("public", bits));
  if (!signer.ok() || !verifier.ok()) std::abort();
  return {*std::move(signer), *std::move(verifier)};
}

// The signatures signer makes of content; a failure fails the test and
// gives none.
Signatures signedList(sign::Signer& signer, std::string_view content, bool sha1Only,
                      bool sha256Only) {
  util::Result<Signatures> list = signer.Sign(content, sha1Only, sha256Only);
  // EXPECT lets the function go on to return an empty list, so callers assert the list's size
  // before they index it.
  EXPECT_TRUE(list.ok()) << list.error().message();
  return list.ok() ? *list : Signatures();
}

std::string lengthSuffix(size_t n) {
  // Most significant byte first: 534 is 0x216 and gives 00 00 02 16. Only the low 32 bits of n are
  // kept.
  return {static_cast<char>(n >> 24 & 0xff), static_cast<char>(n >> 16 & 0xff),
          static_cast<char>(n >> 8 & 0xff), static_cast<char>(n & 0xff)};
}

// Verifies with libcrypto's one-shot interface over a message built here,
// independent of the code under test.
bool verifiesOver(const std::string& message, const Signature& sig, int bits) {
  const EVP_MD* md = sig.hash == Digest::SHA1 ? EVP_sha1() : EVP_sha256();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Only a return of 1 counts as success, since libcrypto uses both 0 and negative values for
  // failure. The && keeps the verification from running on a context that was not set up.
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, keys(bits).pub.get()) == 1 &&
            EVP_DigestVerify(
                ctx, reinterpret_cast<const unsigned char*>(sig.bytes.data()), sig.bytes.size(),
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
  // The call with a null buffer only asks for the largest signature size, so that value can be
  // resized before the real call writes into it.
  if (EVP_DigestSignInit(ctx, nullptr, md, nullptr, keys(bits).priv.get()) == 1 &&
      EVP_DigestSign(ctx, nullptr, &size, nullptr, 0) == 1) {
    value.resize(size);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(value.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
  }
  EVP_MD_CTX_free(ctx);
  // The tag must match the digest, as the result stands in for a signature the signer would have
  // made.
  std::string tag(hash == Digest::SHA1 ? sign::kTagSHA1 : sign::kTagSHA256);
  return Signature{hash, tag, value};
}

TEST(Sign, WorkedExampleAbc) {
  auto [signer, verifier] = engine(2048);
  const Signatures list = signedList(signer, "abc", false, false);
  ASSERT_EQ(list.size(), 2u);
  const Signature& sha256 = list[0];
  const Signature& sha1 = list[1];
  EXPECT_EQ(sha256.hash, Digest::SHA256);
  EXPECT_EQ(sha256.name, "TRUST-RSA-SHA256");
  EXPECT_EQ(sha256.bytes.size(), 256u);
  EXPECT_EQ(sha1.hash, Digest::SHA1);
  EXPECT_EQ(sha1.name, "TRUSTED");
  EXPECT_EQ(sha1.bytes.size(), 256u);

  // The explicit length 7 is needed because the literal holds zero bytes: three of content and
  // four of length.
  EXPECT_TRUE(verifiesOver(std::string("abc\0\0\0\3", 7), sha256, 2048));
  // The SHA-1 message is rebuilt by hand: 18 characters up to the space, 512 hex digits, a newline
  // and 3 bytes of content make 534, or 0x216, the length appended below.
  std::string chained = "#TRUST-RSA-SHA256 " + util::HexEncode(sha256.bytes) + "\nabc";
  ASSERT_EQ(chained.size(), 534u);
  EXPECT_TRUE(verifiesOver(chained + std::string("\0\0\x02\x16", 4), sha1, 2048));

  const Signatures only1 = signedList(signer, "abc", true, false);
  ASSERT_EQ(only1.size(), 1u);
  EXPECT_EQ(only1[0].hash, Digest::SHA1);
  // Without a SHA-256 signature there is no line to chain, so SHA-1 covers the same seven bytes as
  // SHA-256 did above.
  EXPECT_TRUE(verifiesOver(std::string("abc\0\0\0\3", 7), only1[0], 2048));
}

TEST(Sign, ChainedMessageWith4096BitKey) {
  auto [signer, verifier] = engine(4096);
  const Signatures list = signedList(signer, "abc", false, false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].bytes.size(), 512u);
  std::string chained = list[0].ToString() + "\nabc";
  // The longer key changes only the hex part: 18 + 1024 + 1 + 3 = 1046, or 0x416. Both low length
  // bytes are thus in use, which would expose a swapped byte order.
  ASSERT_EQ(chained.size(), 1046u);
  EXPECT_TRUE(verifiesOver(chained + std::string("\0\0\x04\x16", 4), list[1], 4096));
  EXPECT_FALSE(verifier.Verify("abc", list));
}

TEST(Sign, Flags) {
  auto [signer, verifier] = engine(2048);
  const std::string content = "<item>\n  x\n</item>\n";
  const Signatures none = signedList(signer, content, false, false);
  const Signatures sha1Only = signedList(signer, content, true, false);
  const Signatures sha256Only = signedList(signer, content, false, true);
  const Signatures both = signedList(signer, content, true, true);

  ASSERT_EQ(none.size(), 2u);
  EXPECT_TRUE(both.MatchesUnpaired(none));  // both flags act as none, signing is deterministic
  EXPECT_TRUE(none.MatchesUnpaired(both));
  ASSERT_EQ(sha256Only.size(), 1u);
  // The SHA-256 signature never depends on the SHA-1 one, so leaving SHA-1 out must not change it.
  EXPECT_TRUE(sha256Only[0] == none[0]);
  ASSERT_EQ(sha1Only.size(), 1u);
  EXPECT_EQ(sha1Only[0].hash, Digest::SHA1);
  EXPECT_FALSE(sha1Only[0] == none[1]);  // over the content alone
  EXPECT_TRUE(verifiesOver(content + lengthSuffix(content.size()), sha1Only[0], 2048));
}

TEST(SignMessage, Failures) {
  auto [signer, verifier] = engine(2048);
  EXPECT_EQ(signer.Sign("", false, false).error().message(), "not signing empty data");
  EXPECT_EQ(signer.Sign("", true, false).error().message(), "not signing empty data");
  EXPECT_EQ(signer.SignMessage("abc", Digest::None).error().message(),
            "unknown hash type requested");
  // Both arguments are bad here, and the empty content is reported first.
  EXPECT_EQ(signer.SignMessage("", Digest::None).error().message(), "not signing empty data");
}

TEST(SignMessage, KeyTooShortForSHA256) {
  // A 384-bit key signs 48 bytes. PKCS #1 v1.5 padding takes at least 11, and the SHA-256
  // DigestInfo 51, so 62 are needed; SHA-1 needs 35 + 11 = 46 and fits.
  auto [signer, verifier] = engine(384);
  const std::string tooShort = "failed to sign: message too long for RSA key size";
  EXPECT_EQ(signer.SignMessage("abc", Digest::SHA256).error().message(), tooShort);
  EXPECT_EQ(signer.Sign("abc", false, false).error().message(), tooShort);

  // 48 bytes still hold a SHA-1 DigestInfo and its padding.
  const Signatures sha1Only = signedList(signer, "abc", true, false);
  ASSERT_EQ(sha1Only.size(), 1u);
  EXPECT_EQ(sha1Only[0].bytes.size(), 48u);
  EXPECT_FALSE(verifier.Verify("abc", sha1Only));

  // The signer cannot make this signature, so one of the right length is built by hand.
  // Verification must give the ordinary failure and not a message about the key size.
  Signature sha256{Digest::SHA256, std::string(sign::kTagSHA256), std::string(48, '\x01')};
  EXPECT_EQ(verifier.VerifyMessage("abc", sha256).message(), kVerifyError);
}

TEST(Signatures, KeySizesAndCrossKeys) {
  for (int bits : {1024, 2048, 4096}) {
    auto [signer, verifier] = engine(bits);
    const Signatures a = signedList(signer, "content", false, false);
    const Signatures b = signedList(signer, "content", false, false);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].bytes.size(), static_cast<size_t>(bits / 8)) << bits;
    EXPECT_EQ(a[1].bytes.size(), static_cast<size_t>(bits / 8)) << bits;
    EXPECT_TRUE(a.MatchesUnpaired(b)) << bits;
    EXPECT_FALSE(verifier.Verify("content", a)) << bits;

    // Checked with the public key of another size.
    int other = bits == 2048 ? 4096 : 2048;
    // The signature's length differs from the other key's modulus, which must read as a failed
    // verification like any other.
    EXPECT_EQ(engine(other).verifier.Verify("content", a).message(),
              "sha256(2): signature verification failed")
        << bits;
  }
}

TEST(Verify, WhichSignaturesCountAndCounts) {
  auto [signer, verifier] = engine(2048);
  const std::string content = "<report>\n</report>\n";
  const Signatures both = signedList(signer, content, false, false);
  const Signatures sha1Only = signedList(signer, content, true, false);
  const Signature& sha256 = both[0];
  const Signature& sha1 = both[1];
  Signature badSha256 = sha256;
  // One flipped bit keeps the length right, so the failure comes from the signature's value.
  badSha256.bytes[100] ^= 0x01;
  Signature badSha1 = sha1;
  badSha1.bytes[0] ^= 0x01;
  // The upper-case form of the SHA-256 line parses to the same signature.
  std::string upper = sha256.ToString();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Position 1 is just after the "#". The tag is written back in its exact form, so only the hex
  // digits differ in case.
  upper.replace(1, sign::kTagSHA256.size(), sign::kTagSHA256);
  util::Result<Signature> parsedUpper = sign::ParseSignature(upper);
  ASSERT_TRUE(parsedUpper.ok()) << parsedUpper.error().message();
  const Signature& upperSha256 = *parsedUpper;

  // Each line is checked on its own, so a SHA-1 line is judged even after
  // its SHA-256 line failed; the error stays that of the first failure.
  constexpr LineCheck V = LineCheck::Valid, I = LineCheck::Invalid, A = LineCheck::Absent;
  // An empty error stands for success. The number in an error is the size of the whole list,
  // ignored entries included: {badSha1, sha256, sha1} gives sha1(3). The first signature of each
  // kind is the one judged, wherever it stands, and a SHA-1 one is checked as chained if the list
  // has a SHA-256 one.
  struct Case {
    const char* name;
    Signatures list;
    std::string error;
    LineCheck sha256, sha1;
  } cases[] = {
      {"both", {sha1, sha256}, "", V, V},
      {"SHA-256 alone", {sha256}, "", V, A},
      {"SHA-1 alone over the content", {sha1Only[0]}, "", A, V},
      {"upper-case SHA-256 line", {sha1, upperSha256}, "", V, V},
      {"invalid SHA-256, so its chained SHA-1",
       {sha1, badSha256},
       "sha256(2): signature verification failed",
       I,
       I},
      {"SHA-1 over the content alone",
       {sha256, sha1Only[0]},
       "sha1(2): signature verification failed",
       V,
       I},
      {"chained SHA-1 without its SHA-256", {sha1}, "sha1(1): signature verification failed", A, I},
      {"later SHA-1 ignored", {sha256, sha1, badSha1}, "", V, V},
      {"first SHA-1 decides",
       {badSha1, sha256, sha1},
       "sha1(3): signature verification failed",
       V,
       I},
      {"later SHA-256 ignored", {sha256, badSha256, sha1}, "", V, V},
      {"empty list", {}, "no signatures used", A, A},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(verifier.Verify(content, c.list).message(), c.error) << c.name;
    // Check must give the same error as Verify and also the state of each kind, which Verify does
    // not show.
    sign::Verification checked = verifier.Check(content, c.list);
    EXPECT_EQ(checked.error.message(), c.error) << c.name;
    EXPECT_EQ(checked.sha256, c.sha256) << c.name;
    EXPECT_EQ(checked.sha1, c.sha1) << c.name;
  }

  std::string changed = content;
  // Turns the "p" of "<report>" into "P", so the length stays the same and only the content
  // differs.
  changed[3] ^= 0x20;
  EXPECT_EQ(verifier.Verify(changed, both).message(), "sha256(2): signature verification failed");
  EXPECT_EQ(verifier.Verify(changed, sha1Only).message(), "sha1(1): signature verification failed");
}

TEST(VerifyMessage, ValueLengthsAndKinds) {
  auto [signer, verifier] = engine(2048);
  util::Result<Signature> made = signer.SignMessage("abc", Digest::SHA256);
  ASSERT_TRUE(made.ok()) << made.error().message();
  const Signature& sig = *made;
  EXPECT_FALSE(verifier.VerifyMessage("abc", sig));

  Signature shorter = sig;
  shorter.bytes.pop_back();
  Signature longer = sig;
  longer.bytes.push_back('\0');
  Signature leadingZero = sig;
  // As a number the value is unchanged, but it is now 257 bytes long, and a signature must have
  // exactly the length of the modulus.
  leadingZero.bytes.insert(0, 1, '\0');
  Signature empty = sig;
  empty.bytes.clear();
  Signature otherKind = sig;
  // The bytes are still a good SHA-256 signature; checked as SHA-1 they must fail.
  otherKind.hash = Digest::SHA1;
  for (const Signature& s : {shorter, longer, leadingZero, empty, otherKind}) {
    EXPECT_EQ(verifier.VerifyMessage("abc", s).message(), kVerifyError);
  }
  Signature noKind = sig;
  noKind.hash = Digest::None;
  EXPECT_EQ(verifier.VerifyMessage("abc", noKind).message(), "unknown hash type");

  // An empty input is verified, not refused: its message is four zero bytes.
  Signature overEmpty = signedHere(std::string(4, '\0'), Digest::SHA256, 2048);
  EXPECT_FALSE(verifier.VerifyMessage("", overEmpty));
  // A 256-byte input ends in 00 00 01 00.
  std::string input(256, 'z');
  Signature over256 = signedHere(input + std::string("\0\0\x01\0", 4), Digest::SHA1, 2048);
  EXPECT_FALSE(verifier.VerifyMessage(input, over256));
}

// "openssl dgst" with the given arguments, each quoted, its output dropped.
std::string openssl(std::initializer_list<std::string> args) {
  std::string command = "openssl dgst";
  for (const std::string& a : args) {
    // Single quotes keep spaces in paths together, so an argument must not contain a single quote
    // itself.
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
  auto [signer, verifier] = engine(2048);
  // The CR LF line ends and the missing final newline must be signed as they stand; any
  // normalising would make the messages differ from the files given to openssl.
  const std::string content = "<custom_item>\r\n  a\r\n</custom_item>";
  const Signatures list = signedList(signer, content, false, false);
  ASSERT_EQ(list.size(), 2u);
  const std::string sha256Message = content + lengthSuffix(content.size());
  const std::string chained = list[0].ToString() + "\n" + content;
  const std::string sha1Message = chained + lengthSuffix(chained.size());

  struct Case {
    const char* name;
    const char* dgst;
    std::string message;
    // A reference into list, which outlives the table.
    const Signature& sig;
  } cases[] = {
      {"sha256", "-sha256", sha256Message, list[0]},
      {"sha1", "-sha1", sha1Message, list[1]},
  };
  for (const Case& c : cases) {
    std::string msg = testing_support::ScratchFile(std::string(c.name) + ".msg", c.message);
    std::string sig = testing_support::ScratchFile(std::string(c.name) + ".sig", c.sig.bytes);
    std::string theirs = msg + ".theirs";
    std::string verify = openssl(
        {c.dgst, "-verify", testing_support::KeyFixture("public.pem"), "-signature", sig, msg});
    EXPECT_EQ(std::system(verify.c_str()), 0) << c.name;
    std::string make =
        openssl({c.dgst, "-sign", testing_support::KeyFixture("private.pem"), "-out", theirs, msg});
    // Stops the test on failure, as the file read next is written by this command.
    ASSERT_EQ(std::system(make.c_str()), 0) << c.name;
    // Equal bytes can be demanded because PKCS #1 v1.5 signatures have no random part.
    EXPECT_EQ(testing_support::ReadFileText(theirs), c.sig.bytes) << c.name;
  }
}

}  // namespace

// The id is what `openssl pkey -pubin -in KEY -outform DER | sha256sum`
// prints.
TEST(KeyId, IsTheDigestOfTheSubjectPublicKeyInfo) {
  struct Case {
    const char* fixture;
    std::string id;
  } cases[] = {
      {"public.pem", "566e0ad94f9c574e283f073502305f9b044313e0ade294133d52b4e1e559efc0"},
      {"public-4096.pem", "139309bbab99f71dabc85dc89ec5c267d1c7406a6deee3b4a2a2666b79182f8a"},
  };
  for (const Case& c : cases) {
    util::Result<sign::Verifier> verifier =
        sign::Verifier::Load(testing_support::KeyFixture(c.fixture));
    ASSERT_TRUE(verifier.ok()) << c.fixture << ": " << verifier.error().message();
    EXPECT_EQ(verifier->KeyId(), c.id) << c.fixture;
  }
  // Without a key the id is empty, not the digest of empty input.
  EXPECT_EQ(sign::Verifier().KeyId(), "");
}
