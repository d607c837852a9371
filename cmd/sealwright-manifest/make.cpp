#include "sealwright-manifest/make.h"

#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/atomic_write.h"
#include "manifest/digest_tree.h"
#include "manifest/seal.h"
#include "sign/signer.h"
#include "util/printable.h"
#include "util/syserr.h"

namespace make_manifest {
namespace {

// Writes all of text to fd; the errno of the first failure, or 0.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

ExitStatus fail(const std::string& message) {
  // A diagnostic that cannot be written has nowhere else to go; the
  // status says the rest.
  static_cast<void>(writeAll(STDERR_FILENO, "sealwright-manifest: " + message + "\n"));
  return kFailed;
}

}  // namespace

util::Result<uint64_t> DefaultSequence(const char* sourceDateEpoch, int64_t now) {
  if (sourceDateEpoch != nullptr && *sourceDateEpoch != '\0') {
    std::optional<uint64_t> value = SequenceFrom(sourceDateEpoch);
    if (!value) {
      return util::Error::New(
          "SOURCE_DATE_EPOCH must be a decimal integer from 0 to 9223372036854775807, not '" +
          util::PrintablePath(sourceDateEpoch) + "'");
    }
    return *value;
  }
  // A clock before the epoch gives no release number worth signing.
  if (now < 0) return util::Error::New("the clock is before 1970; give --sequence");
  return static_cast<uint64_t>(now);
}

ExitStatus MakeManifest(Options& options, uint64_t sequence) {
  util::Result<sign::Signer> signer = sign::Signer::Load(options.keyFile, options.passphrase);
  // The passphrase is needed for loading only.
  OPENSSL_cleanse(options.passphrase.data(), options.passphrase.size());
  options.passphrase.clear();
  if (!signer.ok()) {
    return fail("invalid private key: " + util::PrintablePath(signer.error().message()));
  }

  util::Result<std::vector<manifest::Entry>> entries =
      manifest::DigestTree(options.dir, options.patterns);
  // Nothing is written when any file fails: a manifest that left one out
  // would pass a release without it.
  if (!entries.ok()) return fail(util::PrintablePath(entries.error().message()));
  if (entries->empty()) return fail("no files under " + util::PrintablePath(options.dir));

  manifest::Manifest made;
  made.name = options.name;
  made.sequence = sequence;
  made.keyId = signer->KeyId();
  made.entries = *std::move(entries);
  util::Result<manifest::Sealed> sealed = manifest::Seal(made, *signer);
  if (!sealed.ok()) return fail(sealed.error().message());

  if (options.output) {
    util::Error err =
        fs::WriteWholeFile(*options.output, sealed->signatureLine, sealed->signedText);
    if (err) return fail(util::PrintablePath(err.message()));
    return kWritten;
  }
  int err = writeAll(STDOUT_FILENO, sealed->signatureLine);
  if (err == 0) err = writeAll(STDOUT_FILENO, sealed->signedText);
  if (err != 0) return fail("writing the manifest: " + util::Reason(err));
  return kWritten;
}

}  // namespace make_manifest
