// The key fixtures under tests/fixtures/keys and the passphrase of the
// encrypted ones.
#ifndef SEALWRIGHT_TESTS_SUPPORT_KEY_FIXTURES_H_
#define SEALWRIGHT_TESTS_SUPPORT_KEY_FIXTURES_H_

#include <string>

namespace testing_support {

// The passphrase of the encrypted fixtures; no message may ever show it.
inline const std::string kPassphrase = "sw-fixture-pass-Zq7xK2";
// A part of every fixture passphrase, to search output for.
inline const std::string kSecretMark = "Zq7xK2";

// The path of the key fixture name.
std::string KeyFixture(const std::string& name);
// The content of the key fixture name.
std::string KeyFixtureText(const std::string& name);

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_KEY_FIXTURES_H_
