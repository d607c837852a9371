// What signing and verification share: the two signature schemes, and one
// key's libcrypto objects, set up once and reused for every signature.
// Inside pkg/sign only: signer.h and verifier.h are what others use.
#ifndef SEALWRIGHT_PKG_SIGN_KEY_OPERATIONS_H_
#define SEALWRIGHT_PKG_SIGN_KEY_OPERATIONS_H_

#include <openssl/evp.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "pkg/sign/key_read.h"
#include "pkg/sign/signature.h"

namespace sign {

struct Scheme {
  Digest hash;
  const char* mdName;
  std::string_view tag;
  size_t minKeySize;  // bytes: DigestInfo + 11 bytes of EMSA-PKCS1-v1_5 padding
  // File signatures cover the message and its length; plain ones the
  // message alone, as `openssl dgst -verify` checks it.
  bool lengthSuffix;
};

inline constexpr size_t kSchemeCount = 3;

// The scheme of file signatures of kind hash; nullptr for Digest::None.
const Scheme* SchemeOf(Digest hash);

// SHA-512 over the message alone: a digest file signatures never use, so
// that no file signature passes for one of these, nor the other way round.
const Scheme& PlainSHA512();

// The lower-case hex SHA-256 of key's DER SubjectPublicKeyInfo; empty when
// the library cannot encode it.
std::string KeyIdOf(EVP_PKEY* key);

// A message given in pieces, fed to the digest as they are, never joined.
using Pieces = std::initializer_list<std::string_view>;

// The total size of pieces.
size_t TotalSize(Pieces pieces);

// One key and its contexts. A run makes or checks many signatures with one
// key, so the digest implementations and the key's PKCS#1 v1.5 contexts are
// made at their first use and kept as long as the key.
class KeyOperations {
 public:
  enum class Use { Sign, Verify };

  KeyOperations(PKey key, Use use) : key_(std::move(key)), use_(use) {}
  KeyOperations(const KeyOperations&) = delete;
  KeyOperations& operator=(const KeyOperations&) = delete;
  ~KeyOperations();

  EVP_PKEY* key() const { return key_.get(); }

  // The PKCS#1 v1.5 context of the key for scheme, which wraps the digest in
  // its DigestInfo; nullptr when the library cannot make it.
  EVP_PKEY_CTX* Context(const Scheme& scheme);

  // The digest of the pieces, followed when the scheme says so by their
  // total length as 4 big-endian bytes (the low 32 bits), into out
  // (EVP_MAX_MD_SIZE bytes) and *outSize.
  bool DigestMessage(const Scheme& scheme, Pieces pieces, unsigned char* out, size_t* outSize);

 private:
  const EVP_MD* digestOf(const Scheme& scheme);

  PKey key_;
  Use use_;
  EVP_MD* mds_[kSchemeCount] = {};
  EVP_PKEY_CTX* contexts_[kSchemeCount] = {};
  EVP_MD_CTX* digestContext_ = nullptr;
};

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_KEY_OPERATIONS_H_
