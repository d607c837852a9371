// Keys in a PKCS#11 token or HSM, named by a pkcs11: URI (RFC 7512).
// Part of key loading inside pkg/sign; other packages use signer.h and
// verifier.h, which take a token URI wherever they take a key file.
#ifndef SEALWRIGHT_PKG_SIGN_TOKEN_KEY_H_
#define SEALWRIGHT_PKG_SIGN_TOKEN_KEY_H_

#include <memory>
#include <string>
#include <string_view>

#include "internal/key_operations.h"
#include "key_read.h"
#include "util/result.h"

namespace sign {

// Whether a key value names a key in a token: it begins with "pkcs11:".
// Any other value is a file name ("./pkcs11:x" names a file).
bool IsTokenUri(std::string_view key);

// A private key in a token, opened for the whole run: one session, logged
// in once. public_ is its public half, from the token's public key object.
struct TokenSigningKey {
  PKey publicKey;
  std::unique_ptr<internal::ExternalKey> privateKey;
};

// Opens the private key that uri names. pin is the -p value (the PIN, or
// the name of a file holding it, as for a passphrase); empty, the URI's
// pin-value or pin-source gives it. The public half is checked as a PEM key
// would be, and one signature made and verified before this returns.
util::Result<TokenSigningKey> OpenTokenSigningKey(const std::string& uri, const std::string& pin);

// The public key that uri names, read from the token; the module is
// finalised again before this returns.
util::Result<PKey> ReadTokenPublicKey(const std::string& uri);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_TOKEN_KEY_H_
