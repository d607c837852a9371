// The gate's side of a signed manifest: reading it strictly, holding it to
// its signature, name and sequence, and the files of the release to its
// digests.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SIGNED_MANIFEST_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SIGNED_MANIFEST_H_

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "manifest/parse.h"
#include "manifest/state.h"
#include "sign/verifier.h"
#include "util/result.h"

namespace gate {

// The bytes of the manifest at path, at most manifest::kMaxSize of them;
// "path: manifest larger than 64 MiB" past that.
util::Result<std::string> ReadManifestFile(const std::string& path);

// Whether text is meant as a signed manifest: it begins with the manifest's
// signature tag. Anything else is a names-only manifest.
bool IsSignedManifestText(std::string_view text);

// The trusted key whose id is id; nullptr when none is. The one place the
// manifest's key line meets the trusted set.
sign::Verifier* TrustedKeyWithId(std::span<sign::Verifier* const> trusted, const std::string& id);

// What a signed manifest must meet before any file is judged.
struct ManifestPolicy {
  const std::string* name = nullptr;           // --name, when given
  const uint64_t* minSequence = nullptr;       // --min-sequence, when given
  const manifest::StateFile* state = nullptr;  // --state, when given
};

class SignedManifest {
 public:
  // Reads text strictly; the fault says at which line it is out of the format.
  static std::variant<SignedManifest, manifest::ParseFault> Parse(std::string text);

  // Why the manifest must not be trusted under trusted and policy; empty
  // when it may. *key is then the trusted key that signed it.
  std::string Refusal(std::span<sign::Verifier* const> trusted, const ManifestPolicy& policy,
                      sign::Verifier** key) const;

  const manifest::Manifest& manifest() const { return parsed_.manifest; }

  // The entry of printedPath (relative to the release's directory, as
  // printed) and marks it found; nullptr when it is not listed.
  const manifest::Entry* Find(const std::string& printedPath);

  // The entries not found so far, in manifest order.
  std::vector<const manifest::Entry*> Missing() const;

 private:
  SignedManifest(std::string text, manifest::Parsed parsed);

  std::string text_;
  manifest::Parsed parsed_;
  std::unordered_map<std::string_view, size_t> index_;  // entry path -> position
  std::vector<bool> found_;
};

// What the walk of dir puts before the names below it: dir cleaned, and a
// "/" ("" for ".").
std::string PrefixOf(const std::string& dir);

// path relative to the directory whose PrefixOf is prefix, for a path that
// the walk of that directory gathered.
std::string_view RelativeTo(std::string_view prefix, std::string_view path);

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SIGNED_MANIFEST_H_
