// What must never leave the key loader, and a search for it in everything a
// run of the tool wrote.
#ifndef SEALWRIGHT_TESTS_RELIABILITY_SECRETS_H_
#define SEALWRIGHT_TESTS_RELIABILITY_SECRETS_H_

#include <string>
#include <vector>

#include "support/tool.h"

namespace reliability {

// The key fixture that holds the passphrase of the encrypted ones.
inline const std::string kPassphraseFile = "passphrase.txt";

// Copies the encrypted private key (as private.pem), the passphrase file and
// the public key into a new directory readable by anyone; returns it.
std::string CopyKeys();

// Arguments that sign with the copied encrypted key and passphrase file.
std::vector<std::string> SigningKeyArgs(const std::string& keys);
std::vector<std::string> CheckingKeyArgs(const std::string& keys);

// Each place where a secret shows: "stderr", "stdout" or a path below dir
// (files above 256 MiB are searched in their first and last 16 MiB),
// then the secret's name. Secrets are the passphrases of all the fixtures
// (by a mark they share), the passphrase files' content and the lines of the
// private key in clear.
std::vector<std::string> FindLeaks(const testing_support::Result& result, const std::string& dir);

}  // namespace reliability

#endif  // SEALWRIGHT_TESTS_RELIABILITY_SECRETS_H_
