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
  util::Result<util::Buffer> file =
      fs::ReadFileAtMost(value, kMaxPassphraseFile, util::Buffer::Kind::Secret);
  return file.ok() ? SecretBytes(TrimWhiteSpace(file->view())) : SecretBytes(value);
}

}  // namespace sign::internal
