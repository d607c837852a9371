#include "pkg/sign/passphrase.h"

#include "pkg/sign/white_space.h"
#include "pkg/util/file.h"

namespace sign {

namespace {
// A longer file is no passphrase file: like one that cannot be read, its
// name is the passphrase. The bound also ends -p /dev/zero promptly.
constexpr size_t kMaxPassphraseFile = size_t{64} << 10;
}  // namespace

SecretBytes ResolvePassphrase(const std::string& value) {
  if (value.empty()) return SecretBytes();
  util::Buffer file(0, util::Buffer::Kind::Secret);
  util::Error err = util::ReadFileAtMost(value, kMaxPassphraseFile, &file);
  SecretBytes passphrase = err ? SecretBytes(value) : SecretBytes(TrimWhiteSpace(file.view()));
  return passphrase;
}

}  // namespace sign
