#include "internal/pem_decrypt.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "util/hex.h"

namespace sign::internal {
namespace {

using util::Error;

struct Mode {
  std::string_view name;  // as written in DEK-Info, and the cipher's name
  size_t keySize;
  size_t blockSize;
  bool legacy;  // lives in OpenSSL's legacy provider
};

constexpr Mode kModes[] = {
    {"DES-CBC", 8, 8, true},        {"DES-EDE3-CBC", 24, 8, false}, {"AES-128-CBC", 16, 16, false},
    {"AES-192-CBC", 24, 16, false}, {"AES-256-CBC", 32, 16, false},
};

constexpr size_t kSaltSize = 8;
constexpr size_t kMD5Size = 16;

struct CipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MDCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Single DES is only in the legacy provider. It is loaded into a library
// context of its own, so the rest of the process keeps the default set of
// algorithms. Null when the provider cannot be loaded. Made once, at the
// first legacy key, and never changed after: what it gives depends only on
// the installed libcrypto, so every key of the process may share it.
OSSL_LIB_CTX* legacyContext() {
  static OSSL_LIB_CTX* ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c == nullptr) return c;
    if (OSSL_PROVIDER_load(c, "legacy") == nullptr || OSSL_PROVIDER_load(c, "default") == nullptr) {
      OSSL_LIB_CTX_free(c);
      return static_cast<OSSL_LIB_CTX*>(nullptr);
    }
    return c;
  }();
  return ctx;
}

std::unique_ptr<EVP_CIPHER, CipherFree> fetchCipher(const Mode& mode) {
  OSSL_LIB_CTX* ctx = nullptr;
  if (mode.legacy) {
    ctx = legacyContext();
    if (ctx == nullptr) return nullptr;
  }
  return std::unique_ptr<EVP_CIPHER, CipherFree>(
      EVP_CIPHER_fetch(ctx, std::string(mode.name).c_str(), nullptr));
}

// The key of EVP_BytesToKey with MD5 and one round: D1 = MD5(pass | salt),
// Dn = MD5(Dn-1 | pass | salt), key = the first size bytes of D1 | D2 | ...;
// nothing where OpenSSL fails.
std::optional<SecretBytes> deriveKey(std::string_view passphrase, const unsigned char* salt,
                                     size_t size) {
  std::unique_ptr<EVP_MD_CTX, MDCtxFree> md(EVP_MD_CTX_new());
  if (!md) return std::nullopt;
  SecretBytes out(size);
  unsigned char digest[kMD5Size];
  size_t have = 0;
  bool ok = true;
  while (ok && have < size) {
    unsigned int n = 0;
    ok = EVP_DigestInit_ex2(md.get(), EVP_md5(), nullptr) == 1 &&
         (have == 0 || EVP_DigestUpdate(md.get(), digest, sizeof digest) == 1) &&
         EVP_DigestUpdate(md.get(), passphrase.data(), passphrase.size()) == 1 &&
         EVP_DigestUpdate(md.get(), salt, kSaltSize) == 1 &&
         EVP_DigestFinal_ex(md.get(), digest, &n) == 1 && n == sizeof digest;
    size_t take = std::min(size - have, sizeof digest);
    if (ok) std::copy(digest, digest + take, out.data() + have);
    have += take;
  }
  OPENSSL_cleanse(digest, sizeof digest);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

util::Result<SecretBytes> DecryptPemBody(std::string_view dekInfo, std::string_view body,
                                         std::string_view passphrase) {
  size_t comma = dekInfo.find(',');
  if (comma == std::string_view::npos) {
    return Error::New("malformed DEK-Info header");
  }
  std::string_view name = dekInfo.substr(0, comma);
  const Mode* mode = nullptr;
  for (const Mode& m : kModes) {
    if (m.name == name) mode = &m;
  }
  if (mode == nullptr) return Error::New("unknown encryption mode");

  util::Result<std::string> ivText = util::HexDecode(dekInfo.substr(comma + 1));
  if (!ivText.ok()) return ivText.error();
  const std::string& iv = *ivText;
  if (iv.size() != mode->blockSize) return Error::New("incorrect IV size");

  auto cipher = fetchCipher(*mode);
  ERR_clear_error();
  if (!cipher) {
    return Error::New(std::string(mode->name) +
                      " cipher not available (OpenSSL legacy provider missing)");
  }

  const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.data());
  std::optional<SecretBytes> key = deriveKey(passphrase, ivBytes, mode->keySize);
  if (!key) {
    ERR_clear_error();
    return Error::New("key derivation failed");
  }

  if (body.size() % mode->blockSize != 0) {
    return Error::New("encrypted data is not a multiple of the block size");
  }
  if (body.size() > INT_MAX) return Error::New("encrypted data too large");

  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  SecretBytes plain(body.size() + mode->blockSize);
  int n = 0;
  int tail = 0;
  bool ok = ctx &&
            EVP_DecryptInit_ex2(ctx.get(), cipher.get(), key->data(), ivBytes, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
            EVP_DecryptUpdate(ctx.get(), plain.data(), &n,
                              reinterpret_cast<const unsigned char*>(body.data()),
                              static_cast<int>(body.size())) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) == 1;
  ERR_clear_error();
  if (!ok) return Error::New("decryption failed");
  size_t size = static_cast<size_t>(n) + static_cast<size_t>(tail);
  plain.truncate(size);

  // The padding is checked here rather than by the cipher, so that a wrong
  // passphrase is told apart from an empty body.
  if (size == 0) return Error::New("invalid padding");
  size_t pad = plain.data()[size - 1];
  bool padded = pad != 0 && pad <= mode->blockSize && pad <= size;
  if (padded) {
    for (size_t i = size - pad; i < size; ++i) {
      if (plain.data()[i] != pad) padded = false;
    }
  }
  if (!padded) return Error::New("decryption password incorrect");
  plain.truncate(size - pad);
  return plain;
}

}  // namespace sign::internal
