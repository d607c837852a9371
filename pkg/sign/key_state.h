// The process-wide keys, set once by the loaders and only read afterwards.
#ifndef SEALWRIGHT_PKG_SIGN_KEY_STATE_H_
#define SEALWRIGHT_PKG_SIGN_KEY_STATE_H_

#include <openssl/evp.h>

namespace sign {

extern EVP_PKEY* privKey;
extern EVP_PKEY* pubKey;

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_KEY_STATE_H_
