/*
 * Signs the text SignedText makes of a manifest and puts the signature on a tagged hex line;
 * CheckSeal verifies a parsed signature over the raw text from signedFrom to its end.
 */
#include "manifest/seal.h"

#include <utility>

#include "util/hex.h"

namespace manifest {

util::Result<Sealed> Seal(const Manifest& manifest, sign::Signer& signer) {
  Sealed sealed;
  sealed.signedText = SignedText(manifest);
  util::Result<std::string> signature = signer.SignPlainSHA512(sealed.signedText);
  if (!signature.ok()) return signature.error();
  sealed.signatureLine = std::string(kSignatureTag) + util::HexEncode(*signature) + "\n";
  return sealed;
}

util::Error CheckSeal(std::string_view text, const Parsed& parsed, sign::Verifier& verifier) {
  return verifier.VerifyPlainSHA512(text.substr(parsed.signedFrom), parsed.signature);
}

}  // namespace manifest
