// Signing a manifest and checking its signature, through pkg/sign's keys.
#ifndef SEALWRIGHT_PKG_MANIFEST_SEAL_H_
#define SEALWRIGHT_PKG_MANIFEST_SEAL_H_

#include <string>
#include <string_view>

#include "manifest/format.h"
#include "manifest/parse.h"
#include "sign/signer.h"
#include "sign/verifier.h"
#include "util/error.h"
#include "util/result.h"

namespace manifest {

// A signed manifest's text in its two parts, so that a writer need not
// join them: the whole file is signatureLine followed by signedText.
struct Sealed {
  std::string signatureLine;  // "#TRUST-RSA-SHA512 <hex>\n"
  std::string signedText;
};

// The manifest signed by signer: RSASSA-PKCS1-v1_5 SHA-512 over its signed
// text. The caller sets keyId to the signer's.
util::Result<Sealed> Seal(const Manifest& manifest, sign::Signer& signer);

// Whether the signature of parsed, read from text, verifies under
// verifier; "signature verification failed" when not.
util::Error CheckSeal(std::string_view text, const Parsed& parsed, sign::Verifier& verifier);

}  // namespace manifest

#endif  // SEALWRIGHT_PKG_MANIFEST_SEAL_H_
