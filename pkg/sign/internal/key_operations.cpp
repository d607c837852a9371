/*
 * Turns message pieces into digests and digests into PKCS#1 v1.5 signatures, and sets up the
 * contexts that checking a signature needs. A table of schemes drives it: a scheme's position in
 * the table also picks its slot in the per-key arrays of digests, digest contexts and key
 * contexts. Slots are filled on first use, kept for reuse and released with the key. Signing a
 * digest then either uses the cached key context or wraps the digest in a DigestInfo for an
 * external key. Failures leave their reason on libcrypto's error queue until an error message is
 * built from it.
 */
#include "internal/key_operations.h"

#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>

#include "util/hex.h"

namespace sign::internal {
namespace {

// The row order matters: indexOf turns it into slot numbers and PlainSHA512 picks its row by
// position. The size sums are prefix, digest and padding, so the SHA-256 row needs 19 + 32 + 11 =
// 62 bytes of modulus.
constexpr Scheme kSchemes[kSchemeCount] = {
    {Digest::SHA1, "SHA1", kTagSHA1, 15 + 20 + 11, true},
    {Digest::SHA256, "SHA2-256", kTagSHA256, 19 + 32 + 11, true},
    // No file signature kind and no tag of a file's line: SchemeOf never
    // gives it.
    {Digest::None, "SHA2-512", "", 19 + 64 + 11, false},
};

// Works by pointer distance, so scheme must be a reference into kSchemes, as SchemeOf and
// PlainSHA512 give, never a copy.
size_t indexOf(const Scheme& scheme) { return static_cast<size_t>(&scheme - kSchemes); }

// "failed to sign: " and the library's reason for the latest failure.
util::Error libraryError(std::string_view fallback) {
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  // The queue is cleared only after the reason is read, so that a later failure does not report
  // this one.
  std::string message = "failed to sign: ";
  message += reason != nullptr ? std::string_view(reason) : fallback;
  ERR_clear_error();
  return util::Error::New(std::move(message));
}

// The DigestInfo prefixes of RFC 8017, section 9.2, note 1: the SEQUENCE of
// the AlgorithmIdentifier (OID, NULL parameters) and the OCTET STRING
// header of the digest.
constexpr std::string_view kSHA1Prefix{
    "\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00\x04\x14", 15};
constexpr std::string_view kSHA256Prefix{
    "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19};
constexpr std::string_view kSHA512Prefix{
    "\x30\x51\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40", 19};

}  // namespace

std::string_view DigestInfoPrefix(const EVP_MD* md) {
  if (md == nullptr) return {};
  if (EVP_MD_is_a(md, "SHA1")) return kSHA1Prefix;
  if (EVP_MD_is_a(md, "SHA2-256")) return kSHA256Prefix;
  if (EVP_MD_is_a(md, "SHA2-512")) return kSHA512Prefix;
  return {};
}

const Scheme* SchemeOf(Digest hash) {
  // Without this check the loop would return the SHA-512 row, whose kind is also None.
  if (hash == Digest::None) return nullptr;
  for (const Scheme& s : kSchemes) {
    if (s.hash == hash) return &s;
  }
  return nullptr;
}

const Scheme& PlainSHA512() { return kSchemes[2]; }

std::string KeyIdOf(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  // With der null, the library allocates the buffer itself, so it is freed below whether or not
  // the digest succeeds.
  int size = i2d_PUBKEY(key, &der);
  if (size <= 0) {
    ERR_clear_error();
    return "";
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  bool made =
      EVP_Digest(der, static_cast<size_t>(size), digest, &digestSize, EVP_sha256(), nullptr) == 1;
  OPENSSL_free(der);
  ERR_clear_error();
  if (!made) return "";
  return util::HexEncode(std::string_view(reinterpret_cast<const char*>(digest), digestSize));
}

size_t TotalSize(Pieces pieces) {
  size_t n = 0;
  for (std::string_view p : pieces) n += p.size();
  return n;
}

KeyOperations::~KeyOperations() {
  for (EVP_MD_CTX* ctx : digestContexts_) EVP_MD_CTX_free(ctx);
  for (EVP_PKEY_CTX* ctx : contexts_) EVP_PKEY_CTX_free(ctx);
  for (EVP_MD* md : mds_) EVP_MD_free(md);
}

const EVP_MD* KeyOperations::digestOf(const Scheme& scheme) {
  // A reference to the slot, so the fetched digest is stored for later calls; a failed fetch
  // leaves it null and the next call tries again.
  EVP_MD*& md = mds_[indexOf(scheme)];
  if (md == nullptr) md = EVP_MD_fetch(nullptr, scheme.mdName, nullptr);
  return md;
}

util::Result<EVP_PKEY_CTX*> KeyOperations::Context(const Scheme& scheme) {
  EVP_PKEY_CTX*& ctx = contexts_[indexOf(scheme)];
  if (ctx != nullptr) return ctx;
  const EVP_MD* md = digestOf(scheme);
  ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr);
  const bool signing = use_ == Use::Sign;
  bool ok = md != nullptr && ctx != nullptr &&
            (signing ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
  if (!ok) {
    EVP_PKEY_CTX_free(ctx);
    // The slot must not keep the freed pointer: the destructor would free it again, and the next
    // call would return it as ready.
    ctx = nullptr;
    return util::Error::New("no context for the key");
  }
  return ctx;
}

util::Result<std::string> KeyOperations::SignDigest(const Scheme& scheme,
                                                    const unsigned char* digest,
                                                    size_t digestSize) {
  // This branch comes before Context because key_ holds only the public half here and cannot sign.
  // A digest that could not be fetched has an empty prefix and ends as unsupported.
  if (external_ != nullptr) {
    std::string_view prefix = DigestInfoPrefix(digestOf(scheme));
    if (prefix.empty()) return util::Error::New("failed to sign: unsupported digest");
    std::string digestInfo(prefix);
    digestInfo.append(reinterpret_cast<const char*>(digest), digestSize);
    util::Result<std::string> value = external_->SignDigestInfo(digestInfo);
    if (!value.ok()) return util::Error::Wrap("failed to sign", value.error());
    return value;
  }
  util::Result<EVP_PKEY_CTX*> ctx = Context(scheme);
  std::string value(Size(), '\0');
  // Goes in as the room in the buffer and comes back as the length written, to which value is then
  // cut.
  size_t valueSize = value.size();
  if (!ctx.ok() || EVP_PKEY_sign(*ctx, reinterpret_cast<unsigned char*>(value.data()), &valueSize,
                                 digest, digestSize) != 1) {
    return libraryError("RSA signing failed");
  }
  value.resize(valueSize);
  return value;
}

util::Result<MessageDigest> KeyOperations::DigestMessage(const Scheme& scheme, Pieces pieces) {
  // Made only on failure: the digest is made for every signature checked.
  auto failed = [] { return util::Error::New("digest failed"); };
  EVP_MD_CTX*& ctx = digestContexts_[indexOf(scheme)];
  if (ctx == nullptr) ctx = EVP_MD_CTX_new();
  const EVP_MD* md = digestOf(scheme);
  // Initializing again discards whatever an earlier message, even one that failed halfway, left in
  // the reused context.
  if (ctx == nullptr || md == nullptr || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) return failed();
  for (std::string_view p : pieces) {
    if (EVP_DigestUpdate(ctx, p.data(), p.size()) != 1) return failed();
  }
  MessageDigest digest;
  unsigned int n = 0;
  if (!scheme.lengthSuffix) {
    if (EVP_DigestFinal_ex(ctx, digest.bytes, &n) != 1) return failed();
    digest.size = n;
    return digest;
  }
  // Pieces of 200 and 100 bytes give 300, or 0x12c, so the suffix is 00 00 01 2c, the same as for
  // one joined piece.
  auto size = static_cast<uint32_t>(TotalSize(pieces));
  unsigned char suffix[4] = {
      static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
      static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  if (EVP_DigestUpdate(ctx, suffix, sizeof suffix) != 1 ||
      EVP_DigestFinal_ex(ctx, digest.bytes, &n) != 1) {
    return failed();
  }
  digest.size = n;
  return digest;
}

}  // namespace sign::internal
