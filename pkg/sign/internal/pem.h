// Finding the PEM block of a key file.
// Part of key loading inside pkg/sign; other packages use signer.h and
// verifier.h.
#ifndef SEALWRIGHT_PKG_SIGN_INTERNAL_PEM_H_
#define SEALWRIGHT_PKG_SIGN_INTERNAL_PEM_H_

#include <optional>
#include <string>
#include <string_view>

#include "secret_bytes.h"

namespace sign::internal {

struct PemBlock {
  // The "DEK-Info" header's value, trimmed; present only in encrypted blocks.
  std::optional<std::string> dekInfo;
  SecretBytes body;  // the decoded Base64
};

// Finds the first well-formed PEM block in data. A BEGIN line counts only at
// the start of data or right after a line feed; candidates without a
// matching END line or with a body that is no valid Base64 are passed over.
// Nothing when there is no such block.
std::optional<PemBlock> FindPemBlock(std::string_view data);

}  // namespace sign::internal

#endif  // SEALWRIGHT_PKG_SIGN_INTERNAL_PEM_H_
