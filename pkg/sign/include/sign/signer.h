// Signing with an RSA private key.
#ifndef SEALWRIGHT_PKG_SIGN_SIGNER_H_
#define SEALWRIGHT_PKG_SIGN_SIGNER_H_

#include <memory>
#include <string>
#include <string_view>

#include "sign/signature.h"
#include "util/result.h"

namespace sign {

namespace internal {
class KeyOperations;
}  // namespace internal

// One private key and what signing with it needs, set up once for all the
// signatures of a run. Movable, not copyable. Signing is not const: the
// key's contexts are made at their first use and reused, so one Signer
// serves one thread at a time.
class Signer {
 public:
  // A signer without a key: every signing fails with "private key not
  // initialized". So is a signer that was moved from.
  Signer();
  Signer(Signer&&) noexcept;
  Signer& operator=(Signer&&) noexcept;
  ~Signer();

  // Loads the RSA private key in keyFile, or opens the one in a token when
  // keyFile is a pkcs11: URI (token_key.h). passphrase is the text given on
  // the command line: the passphrase itself, or the name of a file holding
  // it; for a token, the PIN in the same way.
  static util::Result<Signer> Load(const std::string& keyFile, const std::string& passphrase);

  // Signs input followed by its 4-byte big-endian length.
  util::Result<Signature> SignMessage(std::string_view input, Digest hash);

  // The RSASSA-PKCS1-v1_5 SHA-512 signature of message alone, with no length
  // after it, as `openssl dgst -sha512 -sign` makes it; for texts that are
  // no audit file, so that neither signature passes for the other.
  util::Result<std::string> SignPlainSHA512(std::string_view message);

  // The id of the key's public half, as Verifier::KeyId gives it; empty
  // without a key.
  std::string KeyId() const;

  // The signatures of one file: SHA-256 over the content, then SHA-1 over
  // the SHA-256 line, a line feed and the content; the flags select one kind
  // only (both set act as neither).
  util::Result<Signatures> Sign(std::string_view content, bool sha1Only, bool sha256Only);

 private:
  explicit Signer(std::unique_ptr<internal::KeyOperations> key);

  std::unique_ptr<internal::KeyOperations> key_;
};

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_SIGNER_H_
