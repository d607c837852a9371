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

// The key id of public.pem and private.pem: what
// `openssl pkey -pubin -in public.pem -outform DER | sha256sum` prints.
inline const std::string kFixtureKeyId =
    "566e0ad94f9c574e283f073502305f9b044313e0ade294133d52b4e1e559efc0";
// The key id of public-4096.pem and private-4096.pem, found the same way.
inline const std::string kFixture4096KeyId =
    "139309bbab99f71dabc85dc89ec5c267d1c7406a6deee3b4a2a2666b79182f8a";

// The path of the key fixture name.
std::string KeyFixture(const std::string& name);
// The content of the key fixture name.
std::string KeyFixtureText(const std::string& name);

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_KEY_FIXTURES_H_
