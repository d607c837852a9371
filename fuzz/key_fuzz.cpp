// Both key loaders fed a key file's bytes, with the fixtures' passphrase. A
// key that loads must sign and verify with itself; a refusal must be one of
// the loaders' messages and never show the passphrase.
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "key_read.h"
#include "scratch.h"

namespace {

using fuzzing::Check;

const std::string kPassphrase = "sw-fixture-pass-Zq7xK2";

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void checkRefusal(const std::string& message, bool isPrivate) {
  Check(message.find(kPassphrase) == std::string::npos, "a message shows the passphrase");
  Check(message.find('\n') == std::string::npos, "a message of more than one line");
  if (isPrivate) {
    Check(message == "failed to decode private key" ||
              message == "failed to parse private key certificate" ||
              message == "not an RSA private key" ||
              startsWith(message, "failed to decrypt private key: "),
          "an unknown private key message");
  } else {
    Check(message == "failed to decode public key" || message == "failed to parse public key" ||
              message == "failed to convert parsed public key",
          "an unknown public key message");
  }
}

// Signs with key, then verifies with its public half alone, as the tool's
// two runs would.
void checkSignsAndVerifies(EVP_PKEY* key) {
  // Huge moduli are valid but slow; the fuzzer is after other faults.
  if (EVP_PKEY_get_bits(key) > 4096) return;
  const unsigned char digest[32] = {1, 2, 3};
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr), EVP_PKEY_CTX_free);
  size_t size = 0;
  bool ok = ctx && EVP_PKEY_sign_init(ctx.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1 &&
            EVP_PKEY_sign(ctx.get(), nullptr, &size, digest, sizeof digest) == 1;
  // A modulus too short for the encoding cannot sign; the tool says so.
  if (!ok || EVP_PKEY_get_size(key) < 62) {
    ERR_clear_error();
    return;
  }
  std::string signature(size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(signature.data());
  Check(EVP_PKEY_sign(ctx.get(), out, &size, digest, sizeof digest) == 1,
        "a loaded key cannot sign");

  // The public half, through its encoding, as a public key file holds it.
  unsigned char* der = nullptr;
  int derSize = i2d_PUBKEY(key, &der);
  Check(derSize > 0, "a loaded key has no public encoding");
  const unsigned char* p = der;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pub(d2i_PUBKEY(nullptr, &p, derSize),
                                                          EVP_PKEY_free);
  OPENSSL_free(der);
  Check(pub != nullptr, "a loaded key's public half does not parse");
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> vctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, pub.get(), nullptr), EVP_PKEY_CTX_free);
  Check(vctx && EVP_PKEY_verify_init(vctx.get()) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(vctx.get(), RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(vctx.get(), EVP_sha256()) == 1 &&
            EVP_PKEY_verify(vctx.get(), out, size, digest, sizeof digest) == 1,
        "a loaded key makes signatures that its public half refuses");
  ERR_clear_error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view pem(reinterpret_cast<const char*>(data), size);
  auto privateKey = sign::ParsePrivateKey(pem, kPassphrase);
  if (!privateKey.ok()) {
    checkRefusal(privateKey.error().message(), true);
  } else {
    Check(EVP_PKEY_is_a(privateKey->get(), "RSA"), "a private key that is not RSA");
    checkSignsAndVerifies(privateKey->get());
  }

  auto publicKey = sign::ParsePublicKey(pem);
  if (!publicKey.ok()) {
    checkRefusal(publicKey.error().message(), false);
  } else {
    Check(EVP_PKEY_is_a(publicKey->get(), "RSA"), "a public key that is not RSA");
  }
  ERR_clear_error();
  return 0;
}
