// A SoftHSM2 token store of the test's own, in a scratch directory, with the
// fixture keys imported, and the URIs that name them.
#ifndef SEALWRIGHT_TESTS_TOKEN_SOFTHSM_H_
#define SEALWRIGHT_TESTS_TOKEN_SOFTHSM_H_

#include <string>
#include <vector>

namespace testing_token {

// The user PIN of every test token; holds the mark no message may show.
inline const std::string kPin = "Zq7xK2-user-pin";

// The SoftHSM2 module and the shim that wraps it (tests/token/shim_module.cpp).
const std::string& SoftHsmModule();
const std::string& ShimModule();

// Why no SoftHSM2 token can be made here; empty when one can.
std::string SoftHsmUnavailable();

// SOFTHSM2_CONF points at a configuration in a new directory while the
// object lives, so the tool started by the test sees these tokens only.
class SoftHsm {
 public:
  SoftHsm();
  ~SoftHsm();
  SoftHsm(const SoftHsm&) = delete;
  SoftHsm& operator=(const SoftHsm&) = delete;

  // A new token with label; fails the calling test when it cannot be made.
  void InitToken(const std::string& label, const std::string& pin = kPin);
  // The pair of the PEM private key fixture as two objects (private and
  // public) with label and id (hex, such as "01").
  void ImportPair(const std::string& token, const std::string& fixture, const std::string& label,
                  const std::string& id);
  // The private key of the fixture alone, with no public key object.
  void ImportPrivate(const std::string& token, const std::string& fixture, const std::string& label,
                     const std::string& id);
  // The PEM public key fixture as a public key object.
  void ImportPublic(const std::string& token, const std::string& fixture, const std::string& label,
                    const std::string& id);

  const std::string& dir() const { return dir_; }

 private:
  void writeObject(const std::string& token, const std::string& der, const char* type,
                   const std::string& label, const std::string& id);

  std::string dir_;
  int files_ = 0;
};

// "pkcs11:" path "?module-path=" module, then "&" query when given.
std::string Uri(const std::string& path, const std::string& query = "",
                const std::string& module = SoftHsmModule());

// Runs argv (a full path first) with its output discarded; its exit status.
int RunQuietly(const std::vector<std::string>& argv);

}  // namespace testing_token

#endif  // SEALWRIGHT_TESTS_TOKEN_SOFTHSM_H_
