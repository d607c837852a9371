// Decryption of legacy encrypted PEM bodies (those with a "DEK-Info" header).
// Part of key loading inside pkg/sign; other packages use signer.h and
// verifier.h.
#ifndef SEALWRIGHT_PKG_SIGN_INTERNAL_PEM_DECRYPT_H_
#define SEALWRIGHT_PKG_SIGN_INTERNAL_PEM_DECRYPT_H_

#include <string_view>

#include "secret_bytes.h"
#include "util/result.h"

namespace sign::internal {

// Decrypts body under the mode and IV that dekInfo names ("AES-256-CBC,<hex
// IV>"), with the key derived from passphrase, and strips the padding. The
// error messages never contain the passphrase or any decrypted byte.
util::Result<SecretBytes> DecryptPemBody(std::string_view dekInfo, std::string_view body,
                                         std::string_view passphrase);

}  // namespace sign::internal

#endif  // SEALWRIGHT_PKG_SIGN_INTERNAL_PEM_DECRYPT_H_
