// Verification with an RSA public key.
#ifndef SEALWRIGHT_PKG_SIGN_VERIFIER_H_
#define SEALWRIGHT_PKG_SIGN_VERIFIER_H_

#include <memory>
#include <string>
#include <string_view>

#include "pkg/sign/signature.h"
#include "pkg/util/result.h"

namespace sign {

class KeyOperations;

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

  // Loads the RSA public key in keyFile.
  static util::Result<Verifier> Load(const std::string& keyFile);

  // Checks signature against input followed by its length. Every failed
  // check reads "signature verification failed", whatever its cause.
  util::Error VerifyMessage(std::string_view input, const Signature& signature);

  // Checks the first SHA-256 and the first SHA-1 signature of a file; the
  // error names the kind that failed and how many signatures there were.
  util::Error Verify(std::string_view content, const Signatures& signatures);

 private:
  explicit Verifier(std::unique_ptr<KeyOperations> key);

  std::unique_ptr<KeyOperations> key_;
};

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_VERIFIER_H_
