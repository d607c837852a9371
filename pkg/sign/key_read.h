// Reading RSA keys from PEM files into libcrypto keys.
// Part of key loading inside pkg/sign; other packages use signer.h and
// verifier.h.
#ifndef SEALWRIGHT_PKG_SIGN_KEY_READ_H_
#define SEALWRIGHT_PKG_SIGN_KEY_READ_H_

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace sign {

struct PKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// The RSA private key in keyFile; passphrase is the command-line value (the
// passphrase or the name of a file holding it).
util::Result<PKey> ReadPrivateKey(const std::string& keyFile, const std::string& passphrase);

// The RSA public key in keyFile.
util::Result<PKey> ReadPublicKey(const std::string& keyFile);

// The same from the bytes of a key file; passphrase is the passphrase itself.
util::Result<PKey> ParsePrivateKey(std::string_view pem, std::string_view passphrase);
util::Result<PKey> ParsePublicKey(std::string_view pem);

// Whether the RSA key's public exponent can make signatures that need the
// private key: odd and at least 3.
bool PublicExponentUsable(const EVP_PKEY* key);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_KEY_READ_H_
