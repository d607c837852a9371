#include "pkg/sign/key_read.h"
#include "pkg/sign/key_state.h"
#include "pkg/sign/sign.h"

namespace sign {

EVP_PKEY* privKey = nullptr;
EVP_PKEY* pubKey = nullptr;

// A loaded key stays for the life of the process: nothing replaces it, so
// every signature of a run is made or checked with the same key.

Error LoadPrivateKey(const std::string& keyFile, const std::string& passphrase) {
  if (privKey != nullptr) return Error::New("private key already loaded");
  auto [key, err] = readPrivateKey(keyFile, passphrase);
  if (err) return err;
  privKey = key.release();
  return Error();
}

Error LoadPublicKey(const std::string& keyFile) {
  if (pubKey != nullptr) return Error::New("public key already loaded");
  auto [key, err] = readPublicKey(keyFile);
  if (err) return err;
  pubKey = key.release();
  return Error();
}

}  // namespace sign
