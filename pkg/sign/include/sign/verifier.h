// Verification with an RSA public key.
#ifndef SEALWRIGHT_PKG_SIGN_VERIFIER_H_
#define SEALWRIGHT_PKG_SIGN_VERIFIER_H_

#include <memory>
#include <string>
#include <string_view>

#include "sign/signature.h"
#include "util/result.h"

namespace sign {

namespace internal {
class KeyOperations;
}  // namespace internal

// How one signature line of a file fared.
enum class LineCheck { Absent, Valid, Invalid };

// Both signature lines of a file, each checked on its own, and what the
// file's check as a whole reports.
struct Verification {
  LineCheck sha256 = LineCheck::Absent;
  LineCheck sha1 = LineCheck::Absent;
  // The first line that failed, as Verify reports it, or "no signatures
  // used"; absent when the file verifies.
  util::Error error;
};

// One public key and what verifying with it needs, set up once for all the
// signatures of a run. Movable, not copyable. Verifying is not const: the
// key's contexts are made at their first use and reused, so one Verifier
// serves one thread at a time.
class Verifier {
 public:
  // A verifier without a key: every check fails with "public key not
  // initialized". So is a verifier that was moved from.
  Verifier();
  Verifier(Verifier&&) noexcept;
  Verifier& operator=(Verifier&&) noexcept;
  ~Verifier();

  // Loads the RSA public key in keyFile, or reads the one in a token when
  // keyFile is a pkcs11: URI (token_key.h).
  static util::Result<Verifier> Load(const std::string& keyFile);

  // Checks signature against input followed by its length. Every failed
  // check reads "signature verification failed", whatever its cause.
  util::Error VerifyMessage(std::string_view input, const Signature& signature);

  // Checks the first SHA-256 and the first SHA-1 signature of a file; the
  // error names the kind that failed and how many signatures there were.
  util::Error Verify(std::string_view content, const Signatures& signatures);

  // Verify, with the outcome of each line. Both lines are checked even when
  // the first fails, since a caller may hold a file to one of them only:
  //
  //   Verification v = verifier.Check(content, signatures);
  //   bool strong = !v.error && v.sha256 == LineCheck::Valid;
  Verification Check(std::string_view content, const Signatures& signatures);

  // Checks an RSASSA-PKCS1-v1_5 SHA-512 signature over message alone, with
  // no length after it: `openssl dgst -sha512 -verify KEY -signature SIG`
  // checks the same. Every failed check reads "signature verification
  // failed".
  util::Error VerifyPlainSHA512(std::string_view message, std::string_view signature);

  // The lower-case hex SHA-256 of the key's DER SubjectPublicKeyInfo, as
  // `openssl pkey -pubin -in KEY -outform DER | sha256sum` prints it; empty
  // without a key.
  std::string KeyId() const;

  // The size of the key's modulus in bits; 0 without a key.
  int Bits() const;

 private:
  explicit Verifier(std::unique_ptr<internal::KeyOperations> key);

  std::unique_ptr<internal::KeyOperations> key_;
};

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_VERIFIER_H_
