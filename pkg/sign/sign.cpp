#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>

#include "pkg/sign/key_state.h"
#include "pkg/sign/sign.h"

namespace sign {
namespace {

// Every failed verification reads the same, whatever its cause.
constexpr std::string_view kVerificationError = "signature verification failed";

struct Scheme {
  Digest hash;
  const char* mdName;
  std::string_view tag;
  size_t minKeySize;  // bytes: DigestInfo + 11 bytes of EMSA-PKCS1-v1_5 padding
};

constexpr Scheme kSchemes[] = {
    {Digest::SHA1, "SHA1", kTagSHA1, 15 + 20 + 11},
    {Digest::SHA256, "SHA2-256", kTagSHA256, 19 + 32 + 11},
};

const Scheme* schemeOf(Digest hash) {
  for (const Scheme& s : kSchemes) {
    if (s.hash == hash) return &s;
  }
  return nullptr;
}

size_t indexOf(const Scheme& scheme) { return static_cast<size_t>(&scheme - kSchemes); }

// A run makes or checks many signatures with one key, so the digest
// implementations and the key's contexts are set up once and reused.
const EVP_MD* digestOf(const Scheme& scheme) {
  static EVP_MD* mds[std::size(kSchemes)] = {};
  EVP_MD*& md = mds[indexOf(scheme)];
  if (md == nullptr) md = EVP_MD_fetch(nullptr, scheme.mdName, nullptr);
  return md;
}

struct KeyContexts {
  EVP_PKEY* key = nullptr;  // kept alive by the contexts, which hold a reference
  EVP_PKEY_CTX* ctx[std::size(kSchemes)] = {};
};

// The PKCS#1 v1.5 context of key for scheme; it wraps the digest in its
// DigestInfo. The contexts follow the key should the key state be another.
EVP_PKEY_CTX* keyContext(KeyContexts& cache, EVP_PKEY* key, const Scheme& scheme, bool signing) {
  if (cache.key != key) {
    for (EVP_PKEY_CTX*& c : cache.ctx) {
      EVP_PKEY_CTX_free(c);
      c = nullptr;
    }
    cache.key = key;
  }
  EVP_PKEY_CTX*& ctx = cache.ctx[indexOf(scheme)];
  if (ctx != nullptr) return ctx;
  const EVP_MD* md = digestOf(scheme);
  ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  bool ok = md != nullptr && ctx != nullptr &&
            (signing ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
  if (!ok) {
    EVP_PKEY_CTX_free(ctx);
    ctx = nullptr;
  }
  return ctx;
}

EVP_PKEY_CTX* signContext(const Scheme& scheme) {
  static KeyContexts cache;
  return keyContext(cache, privKey, scheme, true);
}

EVP_PKEY_CTX* verifyContext(const Scheme& scheme) {
  static KeyContexts cache;
  return keyContext(cache, pubKey, scheme, false);
}

using Pieces = std::initializer_list<std::string_view>;

size_t totalSize(Pieces pieces) {
  size_t n = 0;
  for (std::string_view p : pieces) n += p.size();
  return n;
}

// The digest of the pieces followed by their total length as 4 big-endian
// bytes (the low 32 bits). The pieces are fed as they are, never joined.
bool digestMessage(const Scheme& scheme, Pieces pieces, unsigned char* out, size_t* outSize) {
  static EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const EVP_MD* md = digestOf(scheme);
  if (ctx == nullptr || md == nullptr || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) return false;
  for (std::string_view p : pieces) {
    if (EVP_DigestUpdate(ctx, p.data(), p.size()) != 1) return false;
  }
  auto size = static_cast<uint32_t>(totalSize(pieces));
  unsigned char suffix[4] = {
      static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
      static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  unsigned int n = 0;
  if (EVP_DigestUpdate(ctx, suffix, sizeof suffix) != 1 || EVP_DigestFinal_ex(ctx, out, &n) != 1) {
    return false;
  }
  *outSize = n;
  return true;
}

// "failed to sign: " and the library's reason for the latest failure.
Error signingError(std::string_view fallback) {
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  std::string message = "failed to sign: ";
  message += reason != nullptr ? std::string_view(reason) : fallback;
  ERR_clear_error();
  return Error::New(std::move(message));
}

std::pair<Signature, Error> signMessage(Pieces pieces, Digest hash) {
  if (privKey == nullptr) return {Signature(), Error::New("private key not initialized")};
  if (totalSize(pieces) == 0) return {Signature(), Error::New("not signing empty data")};
  const Scheme* scheme = schemeOf(hash);
  if (scheme == nullptr) return {Signature(), Error::New("unknown hash type requested")};

  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t digestSize = 0;
  if (!digestMessage(*scheme, pieces, digest, &digestSize)) {
    return {Signature(), signingError("digest failed")};
  }
  // Checked here so that the reason reads the same with every library.
  auto keySize = static_cast<size_t>(EVP_PKEY_get_size(privKey));
  if (keySize < scheme->minKeySize) {
    return {Signature(), Error::New("failed to sign: message too long for RSA key size")};
  }
  EVP_PKEY_CTX* ctx = signContext(*scheme);
  std::string value(keySize, '\0');
  size_t valueSize = value.size();
  if (ctx == nullptr || EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(value.data()),
                                      &valueSize, digest, digestSize) != 1) {
    return {Signature(), signingError("RSA signing failed")};
  }
  value.resize(valueSize);
  return {Signature{hash, std::string(scheme->tag), std::move(value)}, Error()};
}

Error verifyMessage(Pieces pieces, const Signature& signature) {
  if (pubKey == nullptr) return Error::New("public key not initialized");
  const Scheme* scheme = schemeOf(signature.Hash);
  if (scheme == nullptr) return Error::New("unknown hash type");

  unsigned char digest[EVP_MAX_MD_SIZE];
  size_t digestSize = 0;
  EVP_PKEY_CTX* ctx = verifyContext(*scheme);
  bool valid = ctx != nullptr && digestMessage(*scheme, pieces, digest, &digestSize) &&
               EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(signature.Bytes.data()),
                               signature.Bytes.size(), digest, digestSize) == 1;
  ERR_clear_error();
  return valid ? Error() : Error::New(std::string(kVerificationError));
}

}  // namespace

std::pair<Signature, Error> ComputeSignature(std::string_view input, Digest hash) {
  return signMessage({input}, hash);
}

std::pair<Signatures, Error> ComputeSignatures(std::string_view content, bool sha1Only,
                                               bool sha256Only) {
  bool both = sha1Only == sha256Only;
  Signatures list;
  std::string line;  // the SHA-256 line and LF that the SHA-1 signature covers
  if (both || sha256Only) {
    auto [sig, err] = signMessage({content}, Digest::SHA256);
    if (err) return {Signatures(), err};
    line = sig.ToString();
    line += '\n';
    list.push_back(sig);
  }
  if (both || sha1Only) {
    auto [sig, err] = signMessage({line, content}, Digest::SHA1);
    if (err) return {std::move(list), err};
    list.push_back(sig);
  }
  return {std::move(list), Error()};
}

Error VerifySignature(std::string_view input, const Signature& signature) {
  return verifyMessage({input}, signature);
}

Error VerifySignatures(std::string_view content, const Signatures& signatures) {
  std::string count = std::to_string(signatures.size());
  std::string prefix;  // the SHA-256 line and LF, when there is one
  int verified = 0;

  auto [sha256, has256] = signatures.GetSignature(Digest::SHA256);
  if (has256) {
    if (Error err = verifyMessage({content}, sha256)) {
      return Error::New("sha256(" + count + "): " + err.message());
    }
    prefix = sha256.ToString();
    prefix += '\n';
    ++verified;
  }
  auto [sha1, has1] = signatures.GetSignature(Digest::SHA1);
  if (has1) {
    if (Error err = verifyMessage({prefix, content}, sha1)) {
      return Error::New("sha1(" + count + "): " + err.message());
    }
    ++verified;
  }
  if (verified == 0) return Error::New("no signatures used");
  return Error();
}

}  // namespace sign
