// The keys a run trusts: every -k key, narrowed to the pinned ids.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_TRUSTED_KEYS_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_TRUSTED_KEYS_H_

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sign/verifier.h"
#include "util/result.h"

namespace gate {

class TrustedKeys {
 public:
  // Loads every file of keyFiles. With pins, only the keys whose ids are
  // among them are trusted, and each pin must be the id of some key given;
  // a key given twice counts once. Fails on the first key that cannot be
  // read ("invalid public key: ..."), or on the first pin that no key has.
  // The error's message is ready to print: the key paths in it are
  // escaped, once, as the gate prints paths.
  // A key of fewer than minBits bits is refused, whether pinned or not.
  static util::Result<TrustedKeys> Load(const std::vector<std::string>& keyFiles,
                                        const std::vector<std::string>& pins, int minBits);

  // The verifier whose key id is id; nullptr when that key is not trusted.
  sign::Verifier* Find(const std::string& id) const;

  // The trusted verifiers, in the order their keys were given.
  std::span<sign::Verifier* const> All() const { return verifiers_; }
  // The id of the key All()[i]. Made when first asked for: the encoding
  // it takes costs as much as loading the key, and one key unpinned needs
  // no id.
  const std::string& IdOf(size_t i) const;
  size_t size() const { return verifiers_.size(); }

 private:
  std::vector<std::unique_ptr<sign::Verifier>> owned_;
  std::vector<sign::Verifier*> verifiers_;
  mutable std::vector<std::string> ids_;  // empty until made
  std::vector<std::string> paths_;
};

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_TRUSTED_KEYS_H_
