/*
 * Reads a signed manifest, decides whether it may be trusted and matches files against its
 * entries. Parse checks the format only, so a caller needs an empty answer from Refusal before
 * relying on the entries. Find marks each entry it returns, and Missing reports the unmarked ones,
 * so Missing belongs after the last Find. PrefixOf and RelativeTo turn the paths of a walk into
 * the relative form that Find expects.
 */
#include "sealwright-verify/signed_manifest.h"

#include <cerrno>
#include <utility>

#include "fs/read_file.h"
#include "manifest/format.h"
#include "manifest/seal.h"
#include "util/buffer.h"
#include "util/path.h"

namespace gate {

util::Result<util::Buffer> ReadManifestFile(const std::string& path) {
  util::Result<util::Buffer> bytes = fs::ReadFileAtMost(path, manifest::kMaxSize);
  if (!bytes.ok() && bytes.error().errnum() == EFBIG) {
    return util::Error::New(path + ": manifest larger than 64 MiB");
  }
  return bytes;
}

bool IsSignedManifestText(std::string_view text) {
  std::string_view tag = manifest::kSignatureTag;
  tag.remove_suffix(1);  // the space: a line that is wrong after the tag is still read strictly
  // substr stops at the end of the text, so one shorter than the tag simply compares unequal.
  return text.substr(0, tag.size()) == tag;
}

sign::Verifier* TrustedKeyWithId(std::span<sign::Verifier* const> trusted, const std::string& id) {
  for (sign::Verifier* key : trusted) {
    if (key->KeyId() == id) return key;
  }
  return nullptr;
}

std::variant<SignedManifest, manifest::ParseFault> SignedManifest::Parse(util::Buffer text) {
  manifest::ParseOutcome outcome = manifest::ParseInPlace(text.view());
  if (auto* fault = std::get_if<manifest::ParseFault>(&outcome)) return *fault;
  // The start of the entries is kept as an offset, so it still holds once the text has moved into
  // the object.
  return SignedManifest(std::move(text), std::get<manifest::Parsed>(std::move(outcome)));
}

SignedManifest::SignedManifest(util::Buffer text, manifest::Parsed parsed)
    : text_(std::move(text)), parsed_(std::move(parsed)) {
  // Lines begin at least kMinLineSize bytes apart, so no two share a flag. The extra one covers
  // the remainder of the division: were the minimum 10, 25 bytes would need 3 flags.
  found_.assign(lines().size() / manifest::EntryLines::kMinLineSize + 1, false);
}

// The first check that fails gives the answer. *key is written before the seal is checked, so it
// can be set on a refusal too and means something only when the result is empty.
std::string SignedManifest::Refusal(std::span<sign::Verifier* const> trusted,
                                    const ManifestPolicy& policy, sign::Verifier** key) const {
  const manifest::Manifest& m = parsed_.manifest;
  // The signature first: nothing else of an unsigned text is worth a word.
  *key = TrustedKeyWithId(trusted, m.keyId);
  if (*key == nullptr) return "signed by key " + m.keyId + ", which is not trusted";
  if (util::Error err = manifest::CheckSeal(text_.view(), parsed_, **key)) return err.message();
  if (policy.name != nullptr && m.name != *policy.name) {
    return "release name is " + m.name + ", not " + *policy.name;
  }
  const std::string sequence = "sequence " + std::to_string(m.sequence);
  if (policy.minSequence != nullptr && m.sequence < *policy.minSequence) {
    return sequence + " is below the minimum " + std::to_string(*policy.minSequence);
  }
  if (policy.state != nullptr) {
    std::optional<uint64_t> last = policy.state->Last(m.name);
    // An equal sequence passes, so the last accepted release can be checked again; a name without
    // a recorded sequence passes too.
    if (last && m.sequence < *last) {
      return sequence + " is below " + std::to_string(*last) + ", the last accepted for " + m.name;
    }
  }
  return "";
}

std::optional<manifest::EntryLine> SignedManifest::Find(std::string_view printedPath) {
  const manifest::EntryLines all = lines();
  std::optional<manifest::EntryLine> line;
  if (next_ < all.size()) line = all.At(next_);
  if (!line || line->path != printedPath) line = all.Find(printedPath);
  // A miss leaves next_ alone, so an unlisted file between two listed ones does not lose the
  // place.
  if (!line) return line;
  found_[line->at / manifest::EntryLines::kMinLineSize] = true;
  next_ = all.Next(line->at);
  return line;
}

std::vector<std::string_view> SignedManifest::Missing() const {
  std::vector<std::string_view> missing;
  const manifest::EntryLines all = lines();
  for (size_t at = 0; at < all.size(); at = all.Next(at)) {
    if (!found_[at / manifest::EntryLines::kMinLineSize]) missing.push_back(all.At(at).path);
  }
  return missing;
}

std::string PrefixOf(const std::string& dir) {
  std::string base = util::CleanPath(dir);
  if (base == ".") return "";
  // A cleaned path that already ends in a slash, such as "/", must not get a second one, or
  // RelativeTo would match nothing.
  if (base.back() != '/') base += '/';
  return base;
}

std::string_view RelativeTo(std::string_view prefix, std::string_view path) {
  if (path.substr(0, prefix.size()) == prefix) path.remove_prefix(prefix.size());
  return path;
}

}  // namespace gate
