#include "sealwright-manifest/make.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "common/keys.h"
#include "common/option_values.h"
#include "common/write.h"
#include "fs/atomic_write.h"
#include "manifest/digest_tree.h"
#include "manifest/seal.h"
#include "sign/signer.h"
#include "util/printable.h"

namespace make_manifest {
namespace {

ExitStatus fail(const std::string& message) {
  common::WriteStderr("sealwright-manifest: " + message + "\n");
  return kFailed;
}

}  // namespace

util::Result<uint64_t> DefaultSequence(const char* sourceDateEpoch, int64_t now) {
  if (sourceDateEpoch != nullptr && *sourceDateEpoch != '\0') {
    std::optional<uint64_t> value = common::SequenceFrom(sourceDateEpoch);
    if (!value) {
      return util::Error::New(common::SequenceRefusal("SOURCE_DATE_EPOCH", sourceDateEpoch));
    }
    return *value;
  }
  // A clock before the epoch gives no release number worth signing.
  if (now < 0) return util::Error::New("the clock is before 1970; give --sequence");
  return static_cast<uint64_t>(now);
}

ExitStatus MakeManifest(Options& options, uint64_t sequence) {
  // The passphrase is needed for loading only.
  util::Result<sign::Signer> signer = common::LoadSigner(options.keyFile, options.passphrase);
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
  util::Error err = common::WriteAll(STDOUT_FILENO, sealed->signatureLine);
  if (!err) err = common::WriteAll(STDOUT_FILENO, sealed->signedText);
  if (err) return fail("writing the manifest: " + err.message());
  return kWritten;
}

}  // namespace make_manifest
