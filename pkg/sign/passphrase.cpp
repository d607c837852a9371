#include "pkg/sign/passphrase.h"

#include "pkg/sign/white_space.h"
#include "pkg/util/file.h"

namespace sign {

SecretBytes resolvePassphrase(const std::string& value) {
  if (value.empty()) return SecretBytes();
  auto [file, err] = util::ReadFile(value);
  if (err) return SecretBytes(value);
  SecretBytes passphrase(trimWhiteSpace(file.view()));
  OPENSSL_cleanse(file.data(), file.capacity());
  return passphrase;
}

}  // namespace sign
