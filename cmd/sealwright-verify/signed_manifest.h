// The gate's side of a signed manifest: reading it strictly, holding it to
// its signature, name and sequence, and the files of the release to its
// digests.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SIGNED_MANIFEST_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SIGNED_MANIFEST_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/entry_lines.h"
#include "manifest/parse.h"
#include "manifest/state.h"
#include "sign/verifier.h"
#include "util/buffer.h"
#include "util/result.h"

namespace gate {

// The bytes of the manifest at path, at most manifest::kMaxSize of them;
// "path: manifest larger than 64 MiB" past that.
util::Result<util::Buffer> ReadManifestFile(const std::string& path);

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
  // Reads text strictly and keeps it; the fault says at which line it is
  // out of the format.
  static std::variant<SignedManifest, manifest::ParseFault> Parse(util::Buffer text);

  // Why the manifest must not be trusted under trusted and policy; empty
  // when it may. *key is then the trusted key that signed it.
  std::string Refusal(std::span<sign::Verifier* const> trusted, const ManifestPolicy& policy,
                      sign::Verifier** key) const;

  // The header: name, sequence and key id; its entries stay in the text.
  const manifest::Manifest& manifest() const { return parsed_.manifest; }

  // The entry of printedPath (relative to the release's directory, as
  // printed) and marks it found; nothing when it is not listed.
  std::optional<manifest::EntryLine> Find(std::string_view printedPath);

  // The printed paths of the entries not found so far, in manifest order.
  std::vector<std::string_view> Missing() const;

 private:
  SignedManifest(util::Buffer text, manifest::Parsed parsed);

  // The entry lines, read where they stand in text_: a release of many
  // files costs its text and a bit per few dozen bytes of it, no copy of
  // its paths and no index.
  manifest::EntryLines lines() const {
    return manifest::EntryLines(text_.view().substr(parsed_.entriesFrom));
  }

  util::Buffer text_;        // the manifest as read, its only copy
  manifest::Parsed parsed_;  // without entries
  // Whether the line beginning at byte i of lines() was found, at
  // i / EntryLines::kMinLineSize.
  std::vector<bool> found_;
  // Where the line after the last one found begins, looked at first: the
  // walk takes a directory's files in byte order, as the lines list them.
  size_t next_ = 0;
};

// What the walk of dir puts before the names below it: dir cleaned, and a
// "/" ("" for ".").
std::string PrefixOf(const std::string& dir);

// path relative to the directory whose PrefixOf is prefix, for a path that
// the walk of that directory gathered.
std::string_view RelativeTo(std::string_view prefix, std::string_view path);

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SIGNED_MANIFEST_H_
