/*
 * Digests messages and sets up the RSA contexts that sign or check those digests. A Scheme from
 * SchemeOf or PlainSHA512 selects the digest, and its position in kSchemes is also the slot of its
 * cached objects in KeyOperations. Slots are filled at first use without a lock, so calls on one
 * object must not overlap.
 */
#include "pkg/sign/key_operations.h"

#include <openssl/err.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdint>

#include "pkg/util/hex.h"

namespace sign {
namespace {

constexpr Scheme kSchemes[kSchemeCount] = {
    {Digest::SHA1, "SHA1", kTagSHA1, 15 + 20 + 11, true},
    {Digest::SHA256, "SHA2-256", kTagSHA256, 19 + 32 + 11, true},
    // No file signature kind and no tag of a file's line: SchemeOf never
    // gives it.
    {Digest::None, "SHA2-512", "", 19 + 64 + 11, false},
};

// scheme must be an element of kSchemes itself: the index comes from its address, so a copy would
// give a meaningless one.
size_t indexOf(const Scheme& scheme) { return static_cast<size_t>(&scheme - kSchemes); }

}  // namespace

const Scheme* SchemeOf(Digest hash) {
  // The SHA2-512 entry also has hash None, so without this check the loop would return it.
  if (hash == Digest::None) return nullptr;
  for (const Scheme& s : kSchemes) {
    if (s.hash == hash) return &s;
  }
  return nullptr;
}

const Scheme& PlainSHA512() { return kSchemes[2]; }

std::string KeyIdOf(EVP_PKEY* key) {
  // Starts null so that i2d_PUBKEY allocates the buffer, which is then ours to free.
  unsigned char* der = nullptr;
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
  EVP_MD_CTX_free(digestContext_);
  for (EVP_PKEY_CTX* ctx : contexts_) EVP_PKEY_CTX_free(ctx);
  for (EVP_MD* md : mds_) EVP_MD_free(md);
}

const EVP_MD* KeyOperations::digestOf(const Scheme& scheme) {
  EVP_MD*& md = mds_[indexOf(scheme)];
  // A failed fetch leaves the slot null, so the next call tries again.
  if (md == nullptr) md = EVP_MD_fetch(nullptr, scheme.mdName, nullptr);
  return md;
}

EVP_PKEY_CTX* KeyOperations::Context(const Scheme& scheme) {
  EVP_PKEY_CTX*& ctx = contexts_[indexOf(scheme)];
  if (ctx != nullptr) return ctx;
  const EVP_MD* md = digestOf(scheme);
  ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key_.get(), nullptr);
  const bool signing = use_ == Use::Sign;
  bool ok = md != nullptr && ctx != nullptr &&
            (signing ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
  // A partly set up context must not stay in the slot, or the next call would return it as ready.
  if (!ok) {
    EVP_PKEY_CTX_free(ctx);
    ctx = nullptr;
  }
  return ctx;
}

bool KeyOperations::DigestMessage(const Scheme& scheme, Pieces pieces, unsigned char* out,
                                  size_t* outSize) {
  if (digestContext_ == nullptr) digestContext_ = EVP_MD_CTX_new();
  EVP_MD_CTX* ctx = digestContext_;
  const EVP_MD* md = digestOf(scheme);
  // The init also discards whatever an earlier message that failed midway left in the shared
  // context.
  if (ctx == nullptr || md == nullptr || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) return false;
  for (std::string_view p : pieces) {
    if (EVP_DigestUpdate(ctx, p.data(), p.size()) != 1) return false;
  }
  unsigned int n = 0;
  if (!scheme.lengthSuffix) {
    if (EVP_DigestFinal_ex(ctx, out, &n) != 1) return false;
    *outSize = n;
    return true;
  }
  // A total of 258 bytes gives the suffix 00 00 01 02.
  auto size = static_cast<uint32_t>(TotalSize(pieces));
  unsigned char suffix[4] = {
      static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
      static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  if (EVP_DigestUpdate(ctx, suffix, sizeof suffix) != 1 || EVP_DigestFinal_ex(ctx, out, &n) != 1) {
    return false;
  }
  *outSize = n;
  return true;
}

}  // namespace sign
