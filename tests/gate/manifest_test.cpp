#include "sealwright-verify/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gate::Manifest;

TEST(Manifest, ListsPathsAndFindsThem) {
  Manifest m = Manifest::Parse(
      "# policies of release 2\n"
      "rel/a.audit\r\n"
      "\n"
      "  rel/lead space.audit\n"
      "rel/b.audit\n"
      "rel/a.audit\n"
      "rel/trailing.audit");
  EXPECT_TRUE(m.Find("rel/b.audit"));
  EXPECT_TRUE(m.Find("  rel/lead space.audit"));
  EXPECT_FALSE(m.Find("rel/c.audit"));
  EXPECT_FALSE(m.Find("# policies of release 2"));
  EXPECT_EQ(m.Missing(), (std::vector<std::string>{"rel/a.audit", "rel/trailing.audit"}));
  EXPECT_TRUE(m.Find("rel/a.audit"));
  EXPECT_EQ(m.Missing(), (std::vector<std::string>{"rel/trailing.audit"}));
}

TEST(Manifest, ReadErrorNamesTheFile) {
  util::Result<Manifest> m = Manifest::Read("/nonexistent/manifest");
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().message(), "open /nonexistent/manifest: no such file or directory");
}

}  // namespace
