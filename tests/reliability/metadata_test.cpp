// A signed file that replaces an existing one keeps what the old one had:
// its extended attributes, its access control list, its owner and group.
// Where the new file could not be given them, the old one is written in
// place instead.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/scratch.h"
#include "support/summary.h"
#include "support/tool.h"

#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace reliability {
namespace {

using testing_support::Call;
using testing_support::CanRunAsNobody;
using testing_support::KeyFixture;
using testing_support::kNotStarted;
using testing_support::Launch;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::TracingAvailable;
using testing_support::WriteFileText;

const std::string kAudit = "<item>\n</item>\n";

#if defined(__linux__)
// An access control list in the form the system keeps it in
// system.posix_acl_access: owner rw-, the user uid nothing, group and
// others r--.
std::string aclDenying(uid_t uid) {
  std::string acl;
  auto put32 = [&](uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);  // version
  const uint32_t none = UINT32_MAX;
  entry(0x01, 6, none);  // owner
  entry(0x02, 0, uid);   // the user named
  entry(0x04, 4, none);  // group
  entry(0x10, 4, none);  // mask
  entry(0x20, 4, none);  // others
  return acl;
}

// The value of attribute name of the file at path, or why there is none.
std::string attribute(const std::string& path, const std::string& name) {
  char buf[4096];
  ssize_t n = ::getxattr(path.c_str(), name.c_str(), buf, sizeof buf);
  return n < 0 ? std::string("none: ") + std::strerror(errno)
               : std::string(buf, static_cast<size_t>(n));
}

// Gives the file at path the attribute; returns why not, or "".
std::string setAttribute(const std::string& path, const std::string& name,
                         const std::string& value) {
  if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0) return "";
  return "setxattr " + name + ": " + std::strerror(errno);
}
#endif

// Whether text is whole UTF-8, with no character cut.
bool wholeUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

class Metadata : public testing_support::ScratchTest {
 protected:
  Metadata() : ScratchTest("sealwright-metadata") {}
  struct stat statOf(const std::string& rel) const {
    struct stat st {};
    EXPECT_EQ(::lstat(path(rel).c_str(), &st), 0) << rel;
    return st;
  }
};

TEST_F(Metadata, ReplacedFileKeepsWhatItHad) {
  struct Case {
    const char* label;
    std::string file;               // the file signed and checked, below dir_
    std::vector<std::string> args;  // before the input, which is file's base name in in/
    bool asNobody;
    std::function<std::string()> setUp;  // gives why the case cannot run here, or ""
    std::function<void(const struct stat& before)> check;
  };
  const std::string longName = "a" + [] {
    std::string e;
    for (int i = 0; i < 121; ++i) e += "\xc3\xa9";  // é, two bytes
    return e;
  }() + "x.audit";
  std::vector<std::string> temporaries;  // names of the files opened for writing

  const Case cases[] = {
#if defined(__linux__)
    {"an extended attribute, -R",
     "in/a.audit",
     {"-R"},
     false,
     [&] { return setAttribute(path("in/a.audit"), "user.origin", "pipeline 7"); },
     [&](const struct stat& before) {
       EXPECT_EQ(attribute(path("in/a.audit"), "user.origin"), "pipeline 7");
       EXPECT_NE(statOf("in/a.audit").st_ino, before.st_ino) << "not replaced";
     }},
    {"an extended attribute, -o over an existing file",
     "out/a.audit",
     {"-o", "out"},
     false,
     [&] {
       WriteFileText(path("out/a.audit"), "old\n");
       return setAttribute(path("out/a.audit"), "user.origin", "pipeline 7");
     },
     [&](const struct stat& before) {
       EXPECT_EQ(attribute(path("out/a.audit"), "user.origin"), "pipeline 7");
       EXPECT_NE(statOf("out/a.audit").st_ino, before.st_ino) << "not replaced";
     }},
    {"an access control list that denies nobody, -R",
     "in/a.audit",
     {"-R"},
     false,
     [&] {
       const struct passwd* nobody = ::getpwnam("nobody");
       if (nobody == nullptr) return std::string("no user nobody to deny");
       return setAttribute(path("in/a.audit"), "system.posix_acl_access",
                           aclDenying(nobody->pw_uid));
     },
     [&](const struct stat& before) {
       EXPECT_EQ(attribute(path("in/a.audit"), "system.posix_acl_access"),
                 aclDenying(::getpwnam("nobody")->pw_uid));
       EXPECT_NE(statOf("in/a.audit").st_ino, before.st_ino) << "not replaced";
     }},
#endif
    {"an owner nobody may not give, -R by nobody",
     "in/a.audit",
     {"-R"},
     true,
     [&] {
       if (!CanRunAsNobody()) return std::string("needs root and the user nobody");
       // root's file, which nobody may write through its group.
       const struct passwd* nobody = ::getpwnam("nobody");
       if (::chown(path("in/a.audit").c_str(), 0, nobody->pw_gid) != 0 ||
           ::chmod(path("in/a.audit").c_str(), 0664) != 0 || ::chmod(path("in").c_str(), 0777)) {
         return std::string("chown: ") + std::strerror(errno);
       }
       return std::string();
     },
     [&](const struct stat& before) {
       const struct stat after = statOf("in/a.audit");
       EXPECT_EQ(after.st_uid, 0u);
       EXPECT_EQ(after.st_gid, before.st_gid);
       EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
     }},
    {"a 250-byte name of two-byte characters, -R",
     "in/" + longName,
     {"-R"},
     false,
     [] { return std::string(); },
     [&](const struct stat&) {
       for (const std::string& name : temporaries) {
         EXPECT_TRUE(wholeUtf8(name)) << "a character was cut in " << name;
       }
     }},
  };
  ASSERT_EQ(longName.size(), 250u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemoveTree(path("in"));
    RemoveTree(path("out"));
    ASSERT_EQ(::mkdir(path("in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("out").c_str(), 0755), 0);
    const std::string input = "in/" + c.file.substr(c.file.find('/') + 1);
    WriteFileText(path(input), kAudit);
    if (std::string why = c.setUp(); !why.empty()) {
      std::cout << "[ SKIPPED  ] " << c.label << ": " << why << "\n";
      continue;
    }
    const struct stat before = statOf(c.file);

    Launch launch = launchHere({"-k", KeyFixture("private.pem")});
    launch.args.insert(launch.args.end(), c.args.begin(), c.args.end());
    launch.args.push_back(input);
    launch.asNobody = c.asNobody;
    temporaries.clear();
    if (TracingAvailable()) {
      launch.writesOnly = true;
      launch.onCall = [&](const Call& call) {
        if (call.kind == Call::OpenForWriting || call.kind == Call::LinkTo) {
          temporaries.push_back(call.path);
        }
      };
    }
    Result r = RunTool(launch);
    if (r.status == kNotStarted) GTEST_SKIP() << "the tool cannot be started as nobody here";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "<ts> Signed file: " + c.file + "\n" + testing_support::SignSummary(1, 1));
    const struct stat after = statOf(c.file);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(ReadFileText(path(c.file)).substr(ReadFileText(path(c.file)).size() - kAudit.size()),
              kAudit);
    c.check(before);
  }
}

}  // namespace
}  // namespace reliability
