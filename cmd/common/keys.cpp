/*
 * Loads signing and checking keys and overwrites the secrets used for it, in strings and in argv
 * text alike. The loaders work on the caller's own strings, so those no longer hold the secret
 * afterwards.
 */
#include "common/keys.h"

#include <openssl/crypto.h>

#include <cstring>

namespace common {

void WipeSecret(std::string& secret) {
  // Cleansing comes before clear, which sets the size to 0 and may leave the old bytes in memory.
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

void BlankArgument(char* text) {
  for (; *text != '\0'; ++text) *text = '*';
}

void HideTokenPin(char* keyText) {
  if (std::strncmp(keyText, "pkcs11:", 7) != 0) return;
  char* query = std::strchr(keyText, '?');
  if (query == nullptr) return;
  for (char* at = std::strstr(query, "pin-value="); at != nullptr;
       at = std::strstr(at, "pin-value=")) {
    at += std::strlen("pin-value=");
    // The length stays the same: "pkcs11:token=a?pin-value=1234&x=y" ends as
    // "pkcs11:token=a?pin-value=****&x=y".
    for (; *at != '\0' && *at != '&'; ++at) *at = '*';
  }
}

util::Result<sign::Signer> LoadSigner(std::string& keyFile, std::string& passphrase) {
  util::Result<sign::Signer> signer = sign::Signer::Load(keyFile, passphrase);
  WipeSecret(passphrase);
  HideTokenPin(keyFile.data());
  return signer;
}

util::Result<sign::Verifier> LoadVerifier(std::string& keyFile) {
  util::Result<sign::Verifier> verifier = sign::Verifier::Load(keyFile);
  HideTokenPin(keyFile.data());
  return verifier;
}

}  // namespace common
