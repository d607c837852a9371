#include "sealwright-manifest/make.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/keys.h"
#include "common/option_values.h"
#include "common/write.h"
#include "fs/atomic_write.h"
#include "manifest/digest_tree.h"
#include "manifest/seal.h"
#include "sign/signer.h"
#include "util/path.h"
#include "util/printable.h"

namespace make_manifest {
namespace {

ExitStatus fail(const std::string& message, ExitStatus status = kFailed) {
  common::WriteStderr("sealwright-manifest: " + message + "\n");
  return status;
}

// path with every link in it followed, as the system finds it now;
// nothing where some part of it is missing or unreadable.
std::optional<std::string> resolved(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string found(real);
  std::free(real);
  return found;
}

// Where output stands below dir, as the walk names the files there, when
// the manifest would be written into the tree it lists; nothing when it
// would not, or when either cannot be looked up now (the walk or the
// write then says why). A manifest can never list its own digest, so one
// written where it is listed could never pass the gate. Names, not files:
// this only saves a user a manifest that cannot pass, and guards nothing.
std::optional<std::string> placeInTree(const std::string& output, const std::string& dir) {
  std::optional<std::string> tree = resolved(dir);
  std::optional<std::string> written = resolved(output);
  const std::string base = util::BaseName(output);
  if (!written && base != "." && base != "..") {
    std::optional<std::string> parent = resolved(util::DirectoryPart(output));
    if (parent) written = util::JoinPath(*parent, base);
  }
  if (!tree || !written) return std::nullopt;
  const std::string prefix = *tree == "/" ? "/" : *tree + "/";
  if (written->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return written->substr(prefix.size());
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

  if (options.output) {
    std::optional<std::string> place = placeInTree(*options.output, options.dir);
    if (place && options.patterns.Keeps(*place)) {
      return fail(util::PrintablePath(*options.output) + " is under " +
                      util::PrintablePath(options.dir) +
                      ", where the manifest would list itself: write it elsewhere, or leave it "
                      "out with --exclude here and at the gate",
                  kUsage);
    }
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
