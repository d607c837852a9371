#include "sealwright-verify/signed_manifest.h"

#include <cerrno>
#include <utility>

#include "fs/read_file.h"
#include "manifest/format.h"
#include "manifest/seal.h"
#include "util/buffer.h"
#include "util/path.h"

namespace gate {

util::Result<std::string> ReadManifestFile(const std::string& path) {
  util::Result<util::Buffer> bytes = fs::ReadFileAtMost(path, manifest::kMaxSize);
  if (!bytes.ok()) {
    if (bytes.error().errnum() == EFBIG) {
      return util::Error::New(path + ": manifest larger than 64 MiB");
    }
    return bytes.error();
  }
  return std::string(bytes->view());
}

bool IsSignedManifestText(std::string_view text) {
  std::string_view tag = manifest::kSignatureTag;
  tag.remove_suffix(1);  // the space: a line that is wrong after the tag is still read strictly
  return text.substr(0, tag.size()) == tag;
}

sign::Verifier* TrustedKeyWithId(std::span<sign::Verifier* const> trusted, const std::string& id) {
  for (sign::Verifier* key : trusted) {
    if (key->KeyId() == id) return key;
  }
  return nullptr;
}

std::variant<SignedManifest, manifest::ParseFault> SignedManifest::Parse(std::string text) {
  manifest::ParseOutcome outcome = manifest::Parse(text);
  if (auto* fault = std::get_if<manifest::ParseFault>(&outcome)) return *fault;
  return SignedManifest(std::move(text), std::get<manifest::Parsed>(std::move(outcome)));
}

SignedManifest::SignedManifest(std::string text, manifest::Parsed parsed)
    : text_(std::move(text)), parsed_(std::move(parsed)) {
  const std::vector<manifest::Entry>& entries = parsed_.manifest.entries;
  found_.assign(entries.size(), false);
  index_.reserve(entries.size());
  // The entries do not move again, so views of their paths stay valid.
  for (size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].path, i);
}

std::string SignedManifest::Refusal(std::span<sign::Verifier* const> trusted,
                                    const ManifestPolicy& policy, sign::Verifier** key) const {
  const manifest::Manifest& m = parsed_.manifest;
  // The signature first: nothing else of an unsigned text is worth a word.
  *key = TrustedKeyWithId(trusted, m.keyId);
  if (*key == nullptr) return "signed by key " + m.keyId + ", which is not trusted";
  if (util::Error err = manifest::CheckSeal(text_, parsed_, **key)) return err.message();
  if (policy.name != nullptr && m.name != *policy.name) {
    return "release name is " + m.name + ", not " + *policy.name;
  }
  const std::string sequence = "sequence " + std::to_string(m.sequence);
  if (policy.minSequence != nullptr && m.sequence < *policy.minSequence) {
    return sequence + " is below the minimum " + std::to_string(*policy.minSequence);
  }
  if (policy.state != nullptr) {
    std::optional<uint64_t> last = policy.state->Last(m.name);
    if (last && m.sequence < *last) {
      return sequence + " is below " + std::to_string(*last) + ", the last accepted for " + m.name;
    }
  }
  return "";
}

const manifest::Entry* SignedManifest::Find(const std::string& printedPath) {
  auto it = index_.find(printedPath);
  if (it == index_.end()) return nullptr;
  found_[it->second] = true;
  return &parsed_.manifest.entries[it->second];
}

std::vector<const manifest::Entry*> SignedManifest::Missing() const {
  std::vector<const manifest::Entry*> missing;
  for (size_t i = 0; i < found_.size(); ++i) {
    if (!found_[i]) missing.push_back(&parsed_.manifest.entries[i]);
  }
  return missing;
}

std::string PrefixOf(const std::string& dir) {
  std::string base = util::CleanPath(dir);
  if (base == ".") return "";
  if (base.back() != '/') base += '/';
  return base;
}

std::string_view RelativeTo(std::string_view prefix, std::string_view path) {
  if (path.substr(0, prefix.size()) == prefix) path.remove_prefix(prefix.size());
  return path;
}

}  // namespace gate
