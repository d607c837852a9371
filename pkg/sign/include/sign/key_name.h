// A key value as messages may show it.
#ifndef SEALWRIGHT_PKG_SIGN_KEY_NAME_H_
#define SEALWRIGHT_PKG_SIGN_KEY_NAME_H_

#include <string>
#include <string_view>

namespace sign {

// key unchanged, but for a token URI (pkcs11:...) without its pin-value
// query attributes: the PIN never goes into a message.
std::string KeyName(std::string_view key);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_KEY_NAME_H_
