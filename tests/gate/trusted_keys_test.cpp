// The trusted set: every key given, narrowed by the pins, and the lookup
// of a trusted key by its id.
#include "sealwright-verify/trusted_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_fixtures.h"

namespace {

using gate::TrustedKeys;
using testing_support::KeyFixture;

const std::string kId = "566e0ad94f9c574e283f073502305f9b044313e0ade294133d52b4e1e559efc0";
const std::string kOtherId = "139309bbab99f71dabc85dc89ec5c267d1c7406a6deee3b4a2a2666b79182f8a";

TEST(TrustedKeys, FindsTrustedKeysByIdOnly) {
  util::Result<TrustedKeys> keys = TrustedKeys::Load(
      {KeyFixture("public.pem"), KeyFixture("public-4096.pem"), KeyFixture("public.pem")}, {},
      2048);
  ASSERT_TRUE(keys.ok()) << keys.error().message();
  ASSERT_EQ(keys->size(), 2u);  // the key given twice counts once
  EXPECT_EQ(keys->IdOf(0), kId);
  EXPECT_EQ(keys->IdOf(1), kOtherId);
  EXPECT_EQ(keys->Find(kId), keys->All()[0]);
  EXPECT_EQ(keys->Find(kOtherId), keys->All()[1]);
  EXPECT_EQ(keys->Find(std::string(64, '0')), nullptr);

  // A pin narrows the set: the other key is no longer found.
  keys = TrustedKeys::Load({KeyFixture("public.pem"), KeyFixture("public-4096.pem")}, {kOtherId},
                           2048);
  ASSERT_TRUE(keys.ok()) << keys.error().message();
  ASSERT_EQ(keys->size(), 1u);
  EXPECT_EQ(keys->Find(kId), nullptr);
  EXPECT_NE(keys->Find(kOtherId), nullptr);
  EXPECT_EQ(keys->All()[0]->KeyId(), kOtherId);
}

TEST(TrustedKeys, Refusals) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> pins;
    int minBits;
    std::string message;
  } cases[] = {
      {"unreadable key",
       {"no\nsuch.pem"},
       {},
       2048,
       "invalid public key: open no\\nsuch.pem: no such file or directory"},
      {"pin of no key given",
       {KeyFixture("public.pem"), KeyFixture("public-4096.pem")},
       {kId, std::string(64, 'e')},
       2048,
       "no key given has the pinned key id " + std::string(64, 'e')},
      {"small key",
       {KeyFixture("public-4096.pem"), KeyFixture("public-1024.pem")},
       {},
       2048,
       KeyFixture("public-1024.pem") +
           " is a 1024-bit key, under the 2048 bits required (see --min-key-bits)"},
  };
  for (const Case& c : cases) {
    util::Result<TrustedKeys> keys = TrustedKeys::Load(c.files, c.pins, c.minBits);
    ASSERT_FALSE(keys.ok()) << c.name;
    EXPECT_EQ(keys.error().message(), c.message) << c.name;
  }
  EXPECT_TRUE(TrustedKeys::Load({KeyFixture("public-1024.pem")}, {}, 1024).ok());
}

}  // namespace
