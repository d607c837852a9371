/*
 * Checks three path helpers by tables of input and expected text. The expected results follow from
 * the text alone, so none of the directories named has to exist.
 */
#include "util/path.h"

#include <gtest/gtest.h>

namespace {

// Trailing slashes are dropped before the last element is taken. A path of slashes only gives "/",
// and an empty one gives ".".
TEST(BaseName, Table) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"audits/policy.audit", "policy.audit"},
      {"./policy.audit", "policy.audit"},
      {"/var/audits/policy.audit", "policy.audit"},
      {"policy.audit", "policy.audit"},
      {"audits/sub/", "sub"},
      {"///", "/"},
      {"", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(util::BaseName(c.path), c.want) << c.path;
}

// The cut is at the last slash and the rest is not tidied, so "a//b" gives "a/".
TEST(DirectoryPart, Table) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"audits/policy.audit", "audits"}, {"/policy.audit", "/"}, {"policy.audit", "."},
      {"audits/sub/", "audits/sub"},     {"a//b", "a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::DirectoryPart(c.path), c.want) << c.path;
}

// Unlike DirectoryPart, joining also cleans the path: "audits/../more" and "x.audit" give
// "more/x.audit". A leading ".." stays in a relative path, as there is nothing for it to cancel,
// but vanishes at the root. When nothing is left, as with "a" and "..", the result is ".".
TEST(JoinPath, Table) {
  struct Case {
    const char* dir;
    const char* name;
    const char* want;
  } cases[] = {
      {"audits", "policy.audit", "audits/policy.audit"},
      {"audits/", "policy.audit", "audits/policy.audit"},
      {"./audits", "policy.audit", "audits/policy.audit"},
      {".", "policy.audit", "policy.audit"},
      {"/", "etc", "/etc"},
      {"a//b/", "c.audit", "a/b/c.audit"},
      {"../audits", "x.audit", "../audits/x.audit"},
      {"audits/../more", "x.audit", "more/x.audit"},
      {"out", "policy.audit", "out/policy.audit"},
      {"./signed/", "policy.audit", "signed/policy.audit"},
      {"/tmp//out/", "y.audit", "/tmp/out/y.audit"},
      {"out/../done", "policy.audit", "done/policy.audit"},
      {"/..", "..", "/"},
      {"../..", "x", "../../x"},
      {"a", "..", "."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::JoinPath(c.dir, c.name), c.want) << c.dir << " + " << c.name;
  }
}

}  // namespace
