// The passphrase that a command-line value stands for.
// Part of key loading inside pkg/sign; other packages use signer.h and
// verifier.h.
#ifndef SEALWRIGHT_PKG_SIGN_INTERNAL_PASSPHRASE_H_
#define SEALWRIGHT_PKG_SIGN_INTERNAL_PASSPHRASE_H_

#include <string>

#include "secret_bytes.h"

namespace sign::internal {

// A non-empty value that names a readable file of at most 64 KiB stands for
// that file's content, trimmed of white space; any other value is the
// passphrase itself. A file that cannot be read is no error.
SecretBytes ResolvePassphrase(const std::string& value);

}  // namespace sign::internal

#endif  // SEALWRIGHT_PKG_SIGN_INTERNAL_PASSPHRASE_H_
