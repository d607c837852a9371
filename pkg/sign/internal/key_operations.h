// What signing and verification share: the two signature schemes, and one
// key's libcrypto objects, set up once and reused for every signature.
// Inside pkg/sign only: signer.h and verifier.h are what others use.
#ifndef SEALWRIGHT_PKG_SIGN_INTERNAL_KEY_OPERATIONS_H_
#define SEALWRIGHT_PKG_SIGN_INTERNAL_KEY_OPERATIONS_H_

#include <openssl/evp.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "key_read.h"
#include "sign/signature.h"
#include "util/result.h"

namespace sign::internal {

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

// The private half of a key kept outside the process, in a token: it signs
// an EMSA-PKCS1-v1_5 DigestInfo that the process built, so digests are
// always made here and a large file never streams through the token.
class ExternalKey {
 public:
  virtual ~ExternalKey() = default;
  // The PKCS#1 v1.5 signature of digestInfo, as long as the modulus.
  virtual util::Result<std::string> SignDigestInfo(std::string_view digestInfo) = 0;
};

// The DER prefix of the DigestInfo of a digest made by md (SHA-1, SHA-256
// or SHA-512); empty for any other digest.
std::string_view DigestInfoPrefix(const EVP_MD* md);

// One key and its contexts. A run makes or checks many signatures with one
// key, so the digest implementations, the digest contexts and the key's
// PKCS#1 v1.5 contexts are made at their first use and kept as long as the
// key. Each scheme has objects of its own: two threads may each work with
// one scheme at once, never with the same one.
// A digest as the library makes it, held in place: it is made for every
// signature checked.
struct MessageDigest {
  unsigned char bytes[EVP_MAX_MD_SIZE];
  size_t size = 0;
};

class KeyOperations {
 public:
  enum class Use { Sign, Verify };

  KeyOperations(PKey key, Use use) : key_(std::move(key)), use_(use) {}
  // A signing key whose private half is external; publicKey is its public
  // half, for the sizes and the key id.
  KeyOperations(PKey publicKey, std::unique_ptr<ExternalKey> external)
      : key_(std::move(publicKey)), use_(Use::Sign), external_(std::move(external)) {}
  KeyOperations(const KeyOperations&) = delete;
  KeyOperations& operator=(const KeyOperations&) = delete;
  ~KeyOperations();

  EVP_PKEY* key() const { return key_.get(); }

  // The PKCS#1 v1.5 context of the key for scheme, which wraps the digest in
  // its DigestInfo, made at its first use and kept; the library's reason
  // is left on its error queue when it cannot be made, and the next call
  // tries again.
  util::Result<EVP_PKEY_CTX*> Context(const Scheme& scheme);

  // The modulus size in bytes: the size of every signature of the key.
  size_t Size() const { return static_cast<size_t>(EVP_PKEY_get_size(key_.get())); }

  // The PKCS#1 v1.5 signature of a digest made for scheme: through the
  // key's context in memory, or as a DigestInfo given to the external key.
  // Errors read "failed to sign: " and the reason.
  util::Result<std::string> SignDigest(const Scheme& scheme, const unsigned char* digest,
                                       size_t digestSize);

  // The digest of the pieces, followed when the scheme says so by their
  // total length as 4 big-endian bytes (the low 32 bits). On failure the
  // library's reason is left on its error queue for the caller to read.
  util::Result<MessageDigest> DigestMessage(const Scheme& scheme, Pieces pieces);

 private:
  const EVP_MD* digestOf(const Scheme& scheme);

  PKey key_;
  Use use_;
  std::unique_ptr<ExternalKey> external_;
  EVP_MD* mds_[kSchemeCount] = {};
  EVP_PKEY_CTX* contexts_[kSchemeCount] = {};
  EVP_MD_CTX* digestContexts_[kSchemeCount] = {};
};

}  // namespace sign::internal

#endif  // SEALWRIGHT_PKG_SIGN_INTERNAL_KEY_OPERATIONS_H_
