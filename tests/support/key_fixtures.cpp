/*
 * Finds key fixtures by name below the directory given by SEALWRIGHT_TEST_DATA and reads them
 * whole.
 */
#include "support/key_fixtures.h"

#include "support/files.h"

namespace testing_support {

std::string KeyFixture(const std::string& name) {
  return std::string(SEALWRIGHT_TEST_DATA) + "/keys/" + name;
}

std::string KeyFixtureText(const std::string& name) { return ReadFileText(KeyFixture(name)); }

}  // namespace testing_support
