// Loading the key a command signs or checks with, keeping no secret around.
#ifndef SEALWRIGHT_CMD_COMMON_KEYS_H_
#define SEALWRIGHT_CMD_COMMON_KEYS_H_

#include <string>

#include "sign/signer.h"
#include "sign/verifier.h"
#include "util/result.h"

namespace common {

// Overwrites secret and empties it.
void WipeSecret(std::string& secret);

// Overwrites a secret's text in argv with "*"s, so that other users
// listing processes no longer see it.
void BlankArgument(char* text);

// Blanks the PIN of a token URI in place: in a text starting "pkcs11:",
// from each "pin-value=" of its query to the next "&". Any other text is
// left as it is.
void HideTokenPin(char* keyText);

// The private key in keyFile (a file or a token URI). Whatever the
// outcome, passphrase is wiped and the PIN in keyFile hidden afterwards:
// both are needed for loading only. The error is Signer::Load's.
util::Result<sign::Signer> LoadSigner(std::string& keyFile, std::string& passphrase);

// The public key in keyFile (a file or a token URI); the PIN in keyFile is
// hidden afterwards. The error is Verifier::Load's.
util::Result<sign::Verifier> LoadVerifier(std::string& keyFile);

}  // namespace common

#endif  // SEALWRIGHT_CMD_COMMON_KEYS_H_
