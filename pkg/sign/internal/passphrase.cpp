#include "internal/passphrase.h"

#include "fs/read_file.h"
#include "internal/white_space.h"

namespace sign::internal {

namespace {
// A longer file is no passphrase file: like one that cannot be read, its
// name is the passphrase. The bound also ends -p /dev/zero promptly.
constexpr size_t kMaxPassphraseFile = size_t{64} << 10;
}  // namespace

SecretBytes ResolvePassphrase(const std::string& value) {
  if (value.empty()) return SecretBytes();
  util::Buffer file(0, util::Buffer::Kind::Secret);
  util::Error err = fs::ReadFileAtMost(value, kMaxPassphraseFile, &file);
  SecretBytes passphrase = err ? SecretBytes(value) : SecretBytes(TrimWhiteSpace(file.view()));
  return passphrase;
}

}  // namespace sign::internal
