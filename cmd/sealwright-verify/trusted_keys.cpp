#include "sealwright-verify/trusted_keys.h"

#include <algorithm>
#include <utility>

#include "sealwright-verify/printable.h"
#include "sign/key_name.h"

namespace gate {
namespace {

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

util::Result<TrustedKeys> TrustedKeys::Load(const std::vector<std::string>& keyFiles,
                                            const std::vector<std::string>& pins, int minBits) {
  TrustedKeys all;
  for (const std::string& file : keyFiles) {
    util::Result<sign::Verifier> verifier = sign::Verifier::Load(file);
    if (!verifier.ok()) {
      // The reason names the path as given, which may hold any byte; the
      // rest of it is the tool's own text, which escaping leaves alone.
      return util::Error::New(PrintablePath("invalid public key: " + verifier.error().message()));
    }
    if (verifier->Bits() < minBits) {
      return util::Error::New(PrintablePath(sign::KeyName(file)) + " is a " +
                              std::to_string(verifier->Bits()) + "-bit key, under the " +
                              std::to_string(minBits) + " bits required (see --min-key-bits)");
    }
    // Telling keys apart takes their ids; one key alone, unpinned, does
    // without.
    std::string id = keyFiles.size() > 1 || !pins.empty() ? verifier->KeyId() : std::string();
    if (!id.empty() && contains(all.ids_, id)) continue;
    all.owned_.push_back(std::make_unique<sign::Verifier>(*std::move(verifier)));
    all.verifiers_.push_back(all.owned_.back().get());
    all.ids_.push_back(std::move(id));
    all.paths_.push_back(file);
  }
  for (const std::string& pin : pins) {
    if (contains(all.ids_, pin)) continue;
    // One key: say which id it has instead, as a pin of one key always did.
    if (all.ids_.size() == 1) {
      return util::Error::New(PrintablePath(sign::KeyName(all.paths_[0])) + " has key id " +
                              all.ids_[0] + ", not the pinned " + pin);
    }
    return util::Error::New("no key given has the pinned key id " + pin);
  }
  if (pins.empty()) return all;

  TrustedKeys pinned;
  for (size_t i = 0; i < all.ids_.size(); ++i) {
    if (!contains(pins, all.ids_[i])) continue;
    pinned.owned_.push_back(std::move(all.owned_[i]));
    pinned.verifiers_.push_back(pinned.owned_.back().get());
    pinned.ids_.push_back(all.ids_[i]);
    pinned.paths_.push_back(all.paths_[i]);
  }
  return pinned;
}

const std::string& TrustedKeys::IdOf(size_t i) const {
  if (ids_[i].empty()) ids_[i] = verifiers_[i]->KeyId();
  return ids_[i];
}

sign::Verifier* TrustedKeys::Find(const std::string& id) const {
  for (size_t i = 0; i < verifiers_.size(); ++i) {
    if (IdOf(i) == id) return verifiers_[i];
  }
  return nullptr;
}

}  // namespace gate
