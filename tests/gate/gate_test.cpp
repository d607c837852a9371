// The release gate through its real binary: a release made and signed with
// sealwright itself, then judged; exact standard output and exit status.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/sample_audit.h"
#include "support/scratch.h"
#include "support/tool.h"

namespace testing_gate {
namespace {

using testing_support::BinaryOf;
using testing_support::CanRunAsNobody;
using testing_support::KeyFixture;
using testing_support::kSampleAudit;
using testing_support::Launch;
using testing_support::Program;
using testing_support::ReadFileText;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::WriteFileText;

const std::string kPrivate = KeyFixture("private.pem");
const std::string kPublic = KeyFixture("public.pem");
const std::string& kPublicId = testing_support::kFixtureKeyId;
const std::string kOtherPublic = KeyFixture("public-4096.pem");
const std::string& kOtherId = testing_support::kFixture4096KeyId;

const std::string& kAudit = kSampleAudit;

// The summary line of a run that checked no rollback, as every run without
// --state or --min-sequence; changed counts files a signed manifest lists
// with another digest.
std::string summary(int files, int ok, int invalid, int unsignedFiles, int refused, int unreadable,
                    int missing, int extra, int weak, int special = 0, int changed = 0,
                    int unfinished = 0) {
  auto n = [](int count) { return std::to_string(count); };
  return n(files) + (files == 1 ? " file: " : " files: ") + n(ok) + " ok, " + n(invalid) +
         " invalid, " + n(unsignedFiles) + " unsigned, " + n(refused) + " refused, " +
         n(unreadable) + " unreadable, " + n(missing) + " missing, " + n(extra) + " extra, " +
         n(weak) + " weak, " + n(special) + " special, " + n(changed) + " changed, " +
         n(unfinished) + " unfinished; rollback not checked\n";
}

class Gate : public testing_support::ScratchTest {
 protected:
  Gate() : ScratchTest("sealwright-gate") {}
  void SetUp() override {
    ScratchTest::SetUp();
    makeDir("rel");
  }

 public:
  // Starts again from an empty release directory, for the next case.
  void renew() {
    Renew();
    makeDir("rel");
  }
  // Writes rel/name; its directories are made as needed.
  void write(const std::string& name, const std::string& text) { put("rel/" + name, text); }
  // Signs rel/name in place with sealwright, with its extra flags; with
  // the fixture key unless they give "-k".
  void sign(const std::string& name, std::vector<std::string> flags = {}) {
    if (std::find(flags.begin(), flags.end(), "-k") == flags.end()) {
      flags.insert(flags.end(), {"-k", kPrivate});
    }
    flags.insert(flags.end(), {"-R", "rel/" + name});
    Result r = RunTool(dir_, flags);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void writeSigned(const std::string& name, const std::string& text,
                   std::vector<std::string> flags = {}) {
    write(name, text);
    sign(name, std::move(flags));
  }
  // Writes name (outside the release, as the path says) with the sample
  // audit, signed in place with the fixture key.
  void writeSignedOutside(const std::string& name) {
    put(name, kAudit);
    Result r = RunTool(dir_, {"-R", "-k", kPrivate, name});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Appends text to rel/name.
  void append(const std::string& name, const std::string& text) {
    write(name, get("rel/" + name) + text);
  }
  using ScratchTest::path;

  // A run of the gate in the scratch directory with args.
  Launch gateRun(std::vector<std::string> args) const {
    return launchHere(std::move(args), Program::Gate);
  }
  Result gate(std::vector<std::string> args, bool asNobody = false) {
    Launch launch = gateRun(std::move(args));
    launch.asNobody = asNobody;
    return RunTool(launch);
  }
  // The gate judging rel, with swap made the first time it is about to
  // open opened for reading; swaps counts the times swap was made.
  Result gateSwappingAt(const std::string& opened, const std::function<void()>& swap, int& swaps) {
    Launch launch = gateRun({"-k", kPublic, "rel"});
    launch.onCall = [&](const testing_support::Call& call) {
      if (swaps > 0 || call.kind != testing_support::Call::OpenForReading || call.path != opened) {
        return;
      }
      ++swaps;
      swap();
    };
    return RunTool(launch);
  }
};

// A release, the options and what the gate makes of it. Options go before
// the key and the release directory.
struct Scenario {
  const char* name;
  std::function<void(Gate&)> make;
  std::vector<std::string> options;
  int status;
  std::string out;
};

// Each case made afresh and judged with its options followed by tail: the
// exact status and report, and nothing on standard error.
void ExpectEachJudged(Gate& gate, std::span<const Scenario> cases,
                      const std::vector<std::string>& tail) {
  for (const Scenario& s : cases) {
    SCOPED_TRACE(s.name);
    gate.renew();
    s.make(gate);
    std::vector<std::string> args = s.options;
    args.insert(args.end(), tail.begin(), tail.end());
    Result r = gate.gate(args);
    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(r.out, s.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Gate, Scenarios) {
  const std::string sha1OnlyLine = "rel/a.audit: no SHA-256 signature\n";
  const Scenario scenarios[] = {
      {"all valid",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSigned("sub/b.audit", kAudit);
       },
       {},
       0,
       "ok         rel/a.audit\nok         rel/sub/b.audit\n" + summary(2, 2, 0, 0, 0, 0, 0, 0, 0)},
      {"one tampered",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSigned("b.audit", kAudit);
         g.append("b.audit", "<item>\n</item>\n");
       },
       {},
       1,
       "ok         rel/a.audit\n"
       "invalid    rel/b.audit: sha256(2): signature verification failed\n" +
           summary(2, 1, 1, 0, 0, 0, 0, 0, 0)},
      {"one unsigned",
       [](Gate& g) { g.write("a.audit", kAudit); },
       {},
       1,
       "unsigned   rel/a.audit: no signature lines\n" + summary(1, 0, 0, 1, 0, 0, 0, 0, 0)},
      {"a stray file and plugin content, signed or not",
       [](Gate& g) {
         g.write("notes.txt", "release notes\n");
         g.writeSigned("plugin.audit", kAudit + "script_id(12345);\n");
         g.writeSigned("injected.audit", kAudit);
         g.append("injected.audit", "script_id(12345);\n");
       },
       {},
       1,
       "refused    rel/injected.audit: plugin content\n"
       "refused    rel/notes.txt: not an audit file\n"
       "refused    rel/plugin.audit: plugin content\n" +
           summary(3, 0, 0, 0, 3, 0, 0, 0, 0)},
      {"what an interrupted write left",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.write(".a.audit.sealwright-old", kAudit);
         g.write(".b.audit.tmp-0123456789abcdef", kAudit);
       },
       {},
       1,
       "ok         rel/a.audit\n"
       "unfinished rel/.a.audit.sealwright-old: old content of a.audit kept by an interrupted "
       "write: signing a.audit again puts it back\n"
       "unfinished rel/.b.audit.tmp-0123456789abcdef: left by an interrupted write of b.audit\n" +
           summary(3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2)},
      {"SHA-1 only, SHA-256 required by default",
       [](Gate& g) { g.writeSigned("a.audit", kAudit, {"-1"}); },
       {},
       1,
       "weak       " + sha1OnlyLine + summary(1, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"SHA-1 only, --require=sha256",
       [](Gate& g) { g.writeSigned("a.audit", kAudit, {"-1"}); },
       {"--require=sha256"},
       1,
       "weak       " + sha1OnlyLine + summary(1, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"SHA-1 only, --require both",
       [](Gate& g) { g.writeSigned("a.audit", kAudit, {"-1"}); },
       {"--require", "both"},
       1,
       "weak       " + sha1OnlyLine + summary(1, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"SHA-1 only, --require=any",
       [](Gate& g) { g.writeSigned("a.audit", kAudit, {"-1"}); },
       {"--require=any"},
       0,
       "ok         rel/a.audit\n" + summary(1, 1, 0, 0, 0, 0, 0, 0, 0)},
      {"SHA-256 only, --require=both",
       [](Gate& g) { g.writeSigned("a.audit", kAudit, {"-2"}); },
       {"--require=both"},
       1,
       "weak       rel/a.audit: no SHA-1 signature\n" + summary(1, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"manifest satisfied, with comments, blank lines and CRLF",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSigned("sub/b.audit", kAudit);
         WriteFileText(g.path("m"), "# release 1\r\n\nrel/sub/b.audit\r\nrel/a.audit\n");
       },
       {"--manifest", "m", "--allow-unsigned-manifest"},
       0,
       "ok         rel/a.audit\nok         rel/sub/b.audit\n" + summary(2, 2, 0, 0, 0, 0, 0, 0, 0)},
      {"manifest with a missing and an extra entry",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSigned("new.audit", kAudit);
         WriteFileText(g.path("m"), "rel/a.audit\nrel/gone.audit\n");
       },
       {"--manifest=m", "--allow-unsigned-manifest"},
       1,
       "ok         rel/a.audit\n"
       "extra      rel/new.audit: not listed in the manifest\n"
       "missing    rel/gone.audit: listed in the manifest but not found\n" +
           summary(3, 1, 0, 0, 0, 0, 1, 1, 0)},
      {"extra entries allowed, and still verified",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSigned("new.audit", kAudit);
         g.write("new-unsigned.audit", kAudit);
         WriteFileText(g.path("m"), "rel/a.audit\n");
       },
       {"--manifest=m", "--allow-extra", "--allow-unsigned-manifest"},
       1,
       "ok         rel/a.audit\n"
       "unsigned   rel/new-unsigned.audit: no signature lines\n"
       "ok         rel/new.audit\n" +
           summary(3, 2, 0, 1, 0, 0, 0, 0, 0)},
      {"quiet shows the failures only",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.write("b.audit", kAudit);
       },
       {"-q"},
       1,
       "unsigned   rel/b.audit: no signature lines\n" + summary(2, 1, 0, 1, 0, 0, 0, 0, 0)},
      {"the right key id",
       [](Gate& g) { g.writeSigned("a.audit", kAudit); },
       {"--key-id", kPublicId},
       0,
       "ok         rel/a.audit\n" + summary(1, 1, 0, 0, 0, 0, 0, 0, 0)},
      {"names that would forge lines",
       [](Gate& g) {
         g.writeSigned("a\nok         rel/b.audit", kAudit);
         g.writeSigned("caf\xe9\\.audit", kAudit);
         g.write("\xe2\x80\xa8\t.audit", kAudit);
       },
       {},
       1,
       // The first name holds a "/": a directory, gathered after the files.
       "ok         rel/caf\\xe9\\\\.audit\n"
       "unsigned   rel/\\u2028\\t.audit: no signature lines\n"
       "ok         rel/a\\nok         rel/b.audit\n" +
           summary(3, 2, 0, 1, 0, 0, 0, 0, 0)},
  };
  ExpectEachJudged(*this, scenarios, {"-k", kPublic, "rel"});
}

// Threats to a release without a manifest, each as an attacker would try
// it, with the key pinned (and with a second key, pinned too, for a key
// rotation).
TEST_F(Gate, Threats) {
  const std::string okA = "ok         rel/a.audit\n";
  const Scenario threats[] = {
      {"a policy replaced by a link to a validly signed file outside the tree",
       [&](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSignedOutside("outside.audit");
         ASSERT_EQ(::symlink("../outside.audit", g.path("rel/b.audit").c_str()), 0);
       },
       {},
       1,
       okA + "special    rel/b.audit: symbolic link\n" + summary(2, 1, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"a directory of policies replaced by a link",
       [&](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSignedOutside("outside.audit");
         ASSERT_EQ(::symlink("..", g.path("rel/sub").c_str()), 0);
       },
       {},
       1,
       okA + "special    rel/sub: symbolic link\n" + summary(2, 1, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"a README.md in the tree",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.write("README.md", "# Policies\n");
       },
       {},
       1,
       "refused    rel/README.md: not an audit file\n" + okA + summary(2, 1, 0, 0, 1, 0, 0, 0, 0)},
      {"a README.md left out with --exclude '*.md'",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.write("README.md", "# Policies\n");
         g.write("docs/guide.md", "# Guide\n");
       },
       {"--exclude", "*.md"},
       0,
       okA + summary(1, 1, 0, 0, 0, 0, 0, 0, 0)},
      {"a .gitkeep left out with --include '*.audit'",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.write("empty/.gitkeep", "");
       },
       {"--include=*.audit"},
       0,
       okA + summary(1, 1, 0, 0, 0, 0, 0, 0, 0)},
      {"key rotation: a release of new-key and old-key files, both keys trusted",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSigned("b.audit", kAudit, {"-k", KeyFixture("private-4096.pem")});
       },
       {"-k", kOtherPublic, "--key-id", kOtherId},
       0,
       "ok         rel/a.audit (key " + kPublicId + ")\nok         rel/b.audit (key " + kOtherId +
           ")\n" + summary(2, 2, 0, 0, 0, 0, 0, 0, 0)},
      {"key rotation: a file signed by a key neither trusted",
       [](Gate& g) {
         g.writeSigned("a.audit", kAudit);
         g.writeSigned("b.audit", kAudit, {"-k", KeyFixture("private-3-primes.pem")});
       },
       {"-k", kOtherPublic, "--key-id", kOtherId},
       1,
       "ok         rel/a.audit (key " + kPublicId +
           ")\ninvalid    rel/b.audit: sha256(2): signature verification failed\n" +
           summary(2, 1, 1, 0, 0, 0, 0, 0, 0)},
  };
  ExpectEachJudged(*this, threats, {"--key-id", kPublicId, "-k", kPublic, "rel"});
}

// A link put where a gathered file stood, after the walk saw a regular
// file and before the gate opens it, is not followed either.
TEST_F(Gate, LinkSwappedInAfterTheWalkIsNotFollowed) {
  if (!testing_support::TracingAvailable()) GTEST_SKIP() << "no tracing here";
  writeSigned("a.audit", kAudit);
  writeSignedOutside("outside.audit");
  int swaps = 0;
  Result r = gateSwappingAt(
      "rel/a.audit",
      [&] {
        ASSERT_EQ(::unlink(path("rel/a.audit").c_str()), 0);
        ASSERT_EQ(::symlink("../outside.audit", path("rel/a.audit").c_str()), 0);
      },
      swaps);
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "special    rel/a.audit: symbolic link\n" + summary(1, 0, 0, 0, 0, 0, 0, 0, 0, 1));
}

// A directory on the way to a gathered file swapped for a link to a tree
// of validly signed files, after the walk listed it and before the file is
// opened: the file read is not the one gathered, and does not pass.
TEST_F(Gate, DirectorySwappedBeforeItsFileIsRead) {
  if (!testing_support::TracingAvailable()) GTEST_SKIP() << "no tracing here";
  writeSigned("sub/b.audit", kAudit);
  write("sub/b.audit", kAudit);  // unsigned: it must not pass
  ASSERT_EQ(::mkdir(path("outside").c_str(), 0755), 0);
  writeSignedOutside("outside/b.audit");
  int swaps = 0;
  Result r = gateSwappingAt(
      "rel/sub/b.audit",
      [&] {
        ASSERT_EQ(::rename(path("rel/sub").c_str(), path("moved").c_str()), 0);
        ASSERT_EQ(::symlink("../outside", path("rel/sub").c_str()), 0);
      },
      swaps);
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "unreadable rel/sub/b.audit: open rel/sub/b.audit: file replaced after it was "
            "gathered\n" +
                summary(1, 0, 0, 0, 0, 1, 0, 0, 0));
}

// A directory swapped for a link to a tree of validly signed files, or for
// that tree itself, after the walk saw a directory and before it lists it:
// the link is a link too, and the other directory is not listed.
TEST_F(Gate, DirectorySwappedBeforeItIsListed) {
  if (!testing_support::TracingAvailable()) GTEST_SKIP() << "no tracing here";
  for (bool forLink : {true, false}) {
    SCOPED_TRACE(forLink ? "link" : "directory");
    renew();
    writeSigned("a.audit", kAudit);
    writeSigned("sub/b.audit", kAudit);
    ASSERT_EQ(::rename(path("rel/sub").c_str(), path("outside").c_str()), 0);
    ASSERT_EQ(::mkdir(path("rel/sub").c_str(), 0755), 0);
    int swaps = 0;
    Result r = gateSwappingAt(
        "rel/sub",
        [&] {
          ASSERT_EQ(::rmdir(path("rel/sub").c_str()), 0);
          if (forLink) {
            ASSERT_EQ(::symlink("../outside", path("rel/sub").c_str()), 0);
          } else {
            ASSERT_EQ(::rename(path("outside").c_str(), path("rel/sub").c_str()), 0);
          }
        },
        swaps);
    EXPECT_EQ(swaps, 1);
    if (forLink) {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, "ok         rel/a.audit\nspecial    rel/sub: symbolic link\n" +
                           summary(2, 1, 0, 0, 0, 0, 0, 0, 0, 1));
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err,
                "sealwright-verify: gathering files: open rel/sub: directory replaced while "
                "gathering\n");
    }
  }
}

// --list names no link, FIFO or device as a file of the release: each is
// said on standard error, and the run fails.
TEST_F(Gate, ListRefusesSpecialEntries) {
  writeSigned("a.audit", kAudit);
  write("notes.md", "x\n");
  ASSERT_EQ(::symlink("a.audit", path("rel/b.audit").c_str()), 0);
  Result r = gate({"--list", "--exclude", "*.md", "rel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "rel/a.audit\n");
  EXPECT_EQ(r.err, "sealwright-verify: not listed: rel/b.audit: symbolic link\n");
}

// Rules the gate holds a release to beyond check mode's: plugin calls
// anywhere, and signature lines as the signing tool writes them.
TEST_F(Gate, StricterThanCheckMode) {
  // Rewrites the signed rel/a.audit: its SHA-1 line, its SHA-256 line and
  // the content into new lines before the content.
  auto reform = [](Gate& g,
                   const std::function<std::string(const std::string&, const std::string&)>& form) {
    g.writeSigned("a.audit", kAudit);
    std::string text = ReadFileText(g.path("rel/a.audit"));
    size_t first = text.find('\n'), second = text.find('\n', first + 1);
    std::string sha1 = text.substr(0, first), sha256 = text.substr(first + 1, second - first - 1);
    ASSERT_EQ(sha1.rfind("#TRUSTED ", 0), 0u);
    ASSERT_EQ(sha256.rfind("#TRUST-RSA-SHA256 ", 0), 0u);
    WriteFileText(g.path("rel/a.audit"), form(sha1, sha256) + text.substr(second + 1));
  };
  auto upper = [](std::string line) {
    for (size_t i = line.find(' '); i < line.size(); ++i) {
      line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
    }
    return line;
  };
  const std::string notCanonical =
      "invalid    rel/a.audit: not in canonical form\n" + summary(1, 0, 1, 0, 0, 0, 0, 0, 0);
  const std::string passes = "ok         rel/a.audit\n" + summary(1, 1, 0, 0, 0, 0, 0, 0, 0);
  const std::string plugin =
      "refused    rel/a.audit: plugin content\n" + summary(1, 0, 0, 0, 1, 0, 0, 0, 0);
  auto signedWith = [](const std::string& extra) {
    return [extra](Gate& g) { g.writeSigned("a.audit", kAudit + extra); };
  };
  const Scenario cases[] = {
      {"as signed",
       [&](Gate& g) { reform(g, [](auto& a, auto& b) { return a + "\n" + b + "\n"; }); },
       {},
       0,
       passes},
      {"lines the other way round",
       [&](Gate& g) { reform(g, [](auto& a, auto& b) { return b + "\n" + a + "\n"; }); },
       {},
       1,
       notCanonical},
      {"lines the other way round, allowed",
       [&](Gate& g) { reform(g, [](auto& a, auto& b) { return b + "\n" + a + "\n"; }); },
       {"--allow-noncanonical"},
       0,
       passes},
      {"a line without its #",
       [&](Gate& g) { reform(g, [](auto& a, auto& b) { return a + "\n" + b.substr(1) + "\n"; }); },
       {},
       1,
       notCanonical},
      {"upper-case hex",
       [&](Gate& g) { reform(g, [&](auto& a, auto& b) { return upper(a) + "\n" + b + "\n"; }); },
       {},
       1,
       notCanonical},
      {"a line twice",
       [&](Gate& g) { reform(g, [](auto& a, auto& b) { return a + "\n" + b + "\n" + b + "\n"; }); },
       {},
       1,
       notCanonical},
      {"a line twice, allowed",
       [&](Gate& g) { reform(g, [](auto& a, auto& b) { return a + "\n" + b + "\n" + b + "\n"; }); },
       {"--allow-noncanonical"},
       0,
       passes},
      {"a call after a statement", signedWith("x=1; script_id(1);\n"), {}, 1, plugin},
      {"a call in a block", signedWith("if(description){script_id(10001);}\n"), {}, 1, plugin},
      {"a call in capitals", signedWith("SCRIPT_ID(1);\n"), {}, 1, plugin},
      {"a call after a byte order mark",
       signedWith("\xef\xbb\xbfscript_name(\"x\");\n"),
       {},
       1,
       plugin},
      {"a call after a no-break space", signedWith("\xc2\xa0script_id(1);\n"), {}, 1, plugin},
      // No audit tag at all, only a plugin call: the danger is what the
      // reason names.
      {"plugin content alone",
       [](Gate& g) { g.write("a.audit", "script_id(1);\n"); },
       {},
       1,
       plugin},
  };
  ExpectEachJudged(*this, cases, {"-k", kPublic, "rel"});
}

// Keys under 2048 bits are refused at start-up unless --min-key-bits
// lowers the floor.
TEST_F(Gate, SmallKeysRefused) {
  writeSigned("a.audit", kAudit, {"-k", KeyFixture("private-1024.pem")});
  const std::string small = KeyFixture("public-1024.pem");
  Result r = gate({"-k", kPublic, "-k", small, "rel"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sealwright-verify: " + small +
                       " is a 1024-bit key, under the 2048 bits required (see --min-key-bits)\n");
  r = gate({"--min-key-bits", "1024", "-k", small, "rel"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = gate({"--min-key-bits=4096", "-k", kPublic, "rel"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "sealwright-verify: " + kPublic +
                       " is a 2048-bit key, under the 4096 bits required (see --min-key-bits)\n");
}

// With --require=any the gate passes exactly what check mode calls valid,
// and for every other file its verdict is check mode's finding.
TEST_F(Gate, AgreesWithCheckMode) {
  writeSigned("valid.audit", kAudit);
  writeSigned("sha1.audit", kAudit, {"-1"});
  writeSigned("sha256.audit", kAudit, {"-2"});
  writeSigned("tampered.audit", kAudit);
  append("tampered.audit", "<item>\n</item>\n");
  writeSigned("sub/badsha1.audit", kAudit);
  {
    // The SHA-1 line damaged, the SHA-256 line intact.
    std::string text = ReadFileText(path("rel/sub/badsha1.audit"));
    size_t sha1 = text.find("#TRUSTED ");
    ASSERT_NE(sha1, std::string::npos);
    text[sha1 + 9] = text[sha1 + 9] == '0' ? '1' : '0';
    WriteFileText(path("rel/sub/badsha1.audit"), text);
  }
  write("unsigned.audit", kAudit);
  write("notes.txt", "notes\n");
  writeSigned("sub/plugin.audit", kAudit + "script_name(\"x\");\n");

  Result checked = RunTool(dir_, {"-C", "-k", kPublic, "rel"});
  ASSERT_EQ(checked.status, 0) << checked.err;
  std::map<std::string, std::string> fromCheck;  // base name -> verdict and reason
  std::istringstream log(checked.err);
  for (std::string line; std::getline(log, line);) {
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"<ts> Valid   - ", "ok"},
        {"<ts> INVALID - ", "invalid"},
        {"<ts> NONE    - ", "unsigned"},
        {"<ts> ERROR: File does not appear to be an .audit file - ", "refused"},
    };
    for (const auto& [prefix, verdict] : forms) {
      if (line.rfind(prefix, 0) != 0) continue;
      std::string rest = line.substr(prefix.size());
      size_t dash = rest.find(" - ");
      std::string found = verdict;
      if (dash != std::string::npos) found += ": " + rest.substr(dash + 3);
      fromCheck[rest.substr(0, dash)] = found;
    }
  }
  ASSERT_EQ(fromCheck.size(), 8u) << checked.err;

  Result gated = gate({"--json", "--require=any", "-k", kPublic, "rel"});
  EXPECT_EQ(gated.status, 1);
  std::map<std::string, std::string> fromGate;
  std::istringstream report(gated.out);
  for (std::string line; std::getline(report, line);) {
    nlohmann::json object = nlohmann::json::parse(line);
    if (object.contains("summary")) continue;
    std::string name = object["path"].get<std::string>();
    name = name.substr(name.rfind('/') + 1);
    std::string verdict = object["verdict"].get<std::string>();
    // Check mode gives no reason but for invalid signatures.
    if (verdict == "invalid") verdict += ": " + object["reason"].get<std::string>();
    fromGate[name] = verdict;
  }
  EXPECT_EQ(fromGate, fromCheck);
  EXPECT_EQ(fromGate["badsha1.audit"], "invalid: sha1(2): signature verification failed");
}

// The list is a manifest as it stands, odd names included.
TEST_F(Gate, ListMakesAManifestThatPasses) {
  writeSigned("a\nb.audit", kAudit);
  writeSigned("d/caf\xe9.audit", kAudit);
  Result listed = gate({"--list", "rel"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "rel/a\\nb.audit\nrel/d/caf\\xe9.audit\n");
  WriteFileText(path("m"), listed.out);
  Result r = gate({"--manifest", "m", "--allow-unsigned-manifest", "-k", kPublic, "rel"});
  EXPECT_EQ(r.status, 0) << r.out;
}

// Gathering "." gives paths that begin with "#": --list escapes the "#",
// so that the manifest it makes does not skip them as comments.
TEST_F(Gate, ListedHashPathStaysInTheManifest) {
  writeSigned("#x.audit", kAudit);
  writeSigned("a.audit", kAudit);
  Launch launch;
  launch.program = Program::Gate;
  launch.dir = path("rel");
  launch.args = {"--list", "."};
  Result listed = RunTool(launch);
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "\\x23x.audit\na.audit\n");
  WriteFileText(path("m"), listed.out);
  ::unlink(path("rel/#x.audit").c_str());
  launch.args = {"--manifest", "../m", "--allow-unsigned-manifest", "-k", kPublic, "."};
  Result r = RunTool(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "ok         a.audit\nmissing    \\x23x.audit: listed in the manifest but not found\n" +
                summary(2, 1, 0, 0, 0, 0, 1, 0, 0));
}

// A manifest's lines reach the report escaped: a CR and ESC in one cannot
// overwrite what the terminal shows, nor forge a line.
TEST_F(Gate, MissingLinesAreEscaped) {
  writeSigned("a.audit", kAudit);
  WriteFileText(path("m"), "rel/a.audit\nrel/x\r\x1b[1Aok         rel/y\nrel/b\\n.audit\n");
  Result r = gate({"--manifest", "m", "--allow-unsigned-manifest", "-k", kPublic, "rel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "ok         rel/a.audit\n"
            "missing    rel/x\\r\\x1b[1Aok         rel/y: listed in the manifest but not found\n"
            "missing    rel/b\\n.audit: listed in the manifest but not found\n" +
                summary(3, 1, 0, 0, 0, 0, 2, 0, 0));
}

// The reason names the path too, and is escaped as the path is.
TEST_F(Gate, UnreadableFileFails) {
  bool root = ::geteuid() == 0;
  if (root && !CanRunAsNobody()) GTEST_SKIP() << "root without the user nobody";
  writeSigned("a.audit", kAudit);
  writeSigned("b\n.audit", kAudit);
  ASSERT_EQ(::chmod(path("rel/b\n.audit").c_str(), 0), 0);
  Result r = gate({"-k", kPublic, "rel"}, root);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "ok         rel/a.audit\n"
            "unreadable rel/b\\n.audit: open rel/b\\n.audit: permission denied\n" +
                summary(2, 1, 0, 0, 0, 1, 0, 0, 0));
}

TEST_F(Gate, HelpAndVersion) {
  Result help = gate({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1),
            "Usage: sealwright-verify [options] PATH...\n");
  Result version = gate({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "sealwright-verify 1.1.0\n");
}

TEST_F(Gate, JsonLines) {
  writeSigned("a.audit", kAudit);
  writeSigned("b\xff.audit", kAudit, {"-1"});
  writeSigned("c.audit", kAudit);
  append("c.audit", "x\n");
  write("d.txt", "notes\n");
  Result r = gate({"--json", "-k", kPublic, "rel"});
  EXPECT_EQ(r.status, 1) << r.err;

  std::vector<nlohmann::json> objects;
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    objects.push_back(nlohmann::json::parse(r.out.substr(start, end - start)));
  }
  EXPECT_EQ(start, r.out.size()) << "the last line must end in a line feed";
  ASSERT_EQ(objects.size(), 5u) << r.out;
  const nlohmann::json expected[] = {
      {{"path", "rel/a.audit"},
       {"verdict", "ok"},
       {"reason", nullptr},
       {"sha256", "valid"},
       {"sha1", "valid"}},
      {{"path", "rel/b\\xff.audit"},
       {"verdict", "weak"},
       {"reason", "no SHA-256 signature"},
       {"sha256", "absent"},
       {"sha1", "valid"}},
      {{"path", "rel/c.audit"},
       {"verdict", "invalid"},
       {"reason", "sha256(2): signature verification failed"},
       {"sha256", "invalid"},
       {"sha1", "invalid"}},
      {{"path", "rel/d.txt"},
       {"verdict", "refused"},
       {"reason", "not an audit file"},
       {"sha256", nullptr},
       {"sha1", nullptr}},
      {{"summary",
        {{"files", 4},
         {"ok", 1},
         {"invalid", 1},
         {"unsigned", 0},
         {"refused", 1},
         {"unreadable", 0},
         {"missing", 0},
         {"extra", 0},
         {"weak", 1},
         {"special", 0},
         {"changed", 0},
         {"unfinished", 0}}},
       {"passed", false},
       {"rollback_checked", false}},
  };
  for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i], expected[i]) << i;
}

// With --json nothing goes unsaid on standard output: a failure to start
// is one object, --list writes objects too, and an unsigned file's lines
// are "absent".
TEST_F(Gate, JsonInEveryMode) {
  writeSigned("a.audit", kAudit);
  write("u.audit", kAudit);
  ASSERT_EQ(::symlink("a.audit", path("rel/l.audit").c_str()), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"key absent",
       {"--json", "rel"},
       2,
       "{\"error\":\"invalid public key: open public.key: no such file or directory\","
       "\"passed\":false}\n",
       "sealwright-verify: invalid public key: open public.key: no such file or directory\n"},
      {"path absent, escaped",
       {"--json", "-k", kPublic, "gone\n"},
       2,
       "{\"error\":\"gathering files: stat gone\\\\n: no such file or directory\","
       "\"passed\":false}\n",
       "sealwright-verify: gathering files: stat gone\\n: no such file or directory\n"},
      {"usage error, --json by a prefix",
       {"--js", "--require=md5", "rel"},
       2,
       "{\"error\":\"--require must be sha256, both or any, not 'md5'\",\"passed\":false}\n",
       "sealwright-verify: --require must be sha256, both or any, not 'md5'\n"
       "Try 'sealwright-verify --help' for more information.\n"},
      {"list",
       {"--json", "--list", "rel"},
       1,
       "{\"path\":\"rel/a.audit\"}\n"
       "{\"path\":\"rel/l.audit\",\"special\":\"symbolic link\"}\n"
       "{\"path\":\"rel/u.audit\"}\n"
       "{\"summary\":{\"files\":2,\"special\":1},\"passed\":false}\n",
       ""},
      {"report",
       {"--json", "-q", "-k", kPublic, "rel"},
       1,
       "{\"path\":\"rel/l.audit\",\"verdict\":\"special\",\"reason\":\"symbolic link\","
       "\"sha256\":null,\"sha1\":null}\n"
       "{\"path\":\"rel/u.audit\",\"verdict\":\"unsigned\",\"reason\":\"no signature lines\","
       "\"sha256\":\"absent\",\"sha1\":\"absent\"}\n"
       "{\"summary\":{\"files\":3,\"ok\":1,\"invalid\":0,\"unsigned\":1,\"refused\":0,"
       "\"unreadable\":0,\"missing\":0,\"extra\":0,\"weak\":0,\"special\":1,\"changed\":0,"
       "\"unfinished\":0},"
       "\"passed\":false,\"rollback_checked\":false}\n",
       ""},
  };
  for (const Case& c : cases) {
    Result r = gate(c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// The report's reader goes away: with SIGPIPE at its default, as a shell
// pipeline leaves it, the gate is not killed by it and does not pass.
TEST_F(Gate, ReaderOfTheReportGone) {
  writeSigned("a.audit", kAudit);
  Launch launch = gateRun({"-k", kPublic, "rel"});
  launch.outputReaderGone = true;
  Result r = RunTool(launch);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "sealwright-verify: writing the report: broken pipe\n");
}

TEST_F(Gate, KeyIds) {
  writeSigned("a.audit", kAudit);
  Result printed = gate({"--print-key-id", "-k", kPublic});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, kPublicId + "\n");

  // The pin holds whichever key was given; a key that verifies nothing
  // here is no better.
  std::string upper = kPublicId;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(gate({"--key-id=" + upper, "-k", kPublic, "rel"}).status, 0);
  Result other = gate({"--key-id", kPublicId, "-k", kOtherPublic, "rel"});
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.out, "");
  EXPECT_EQ(other.err,
            "sealwright-verify: " + kOtherPublic +
                " has key id 139309bbab99f71dabc85dc89ec5c267d1c7406a6deee3b4a2a2666b79182f8a, "
                "not the pinned " +
                kPublicId + "\n");
}

// A key path is escaped once in the pin's message, as in every other.
TEST_F(Gate, PinnedKeyPathEscapedOnce) {
  writeSigned("a.audit", kAudit);
  WriteFileText(path("p\\b.pem"), ReadFileText(kPublic));
  const std::string zeros(64, '0');
  Result r = gate({"-k", "p\\b.pem", "--key-id", zeros, "rel"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "sealwright-verify: p\\\\b.pem has key id " + kPublicId + ", not the pinned " +
                       zeros + "\n");
}

// Key rotation without a manifest: a gate that trusts the old and the new
// key passes files of either and says which key verified each; a key it
// does not trust fails, and the pins narrow the trusted set.
TEST_F(Gate, SeveralTrustedKeys) {
  writeSigned("old.audit", kAudit);
  writeSigned("new.audit", kAudit, {"-k", KeyFixture("private-4096.pem")});
  const std::string& otherId = kOtherId;
  const std::string both = "ok         rel/new.audit (key " + otherId +
                           ")\n"
                           "ok         rel/old.audit (key " +
                           kPublicId + ")\n";
  Result r = gate({"-k", kPublic, "-k", kOtherPublic, "rel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, both + summary(2, 2, 0, 0, 0, 0, 0, 0, 0));

  // Both pinned: the same; the old one alone pinned: the new key is no
  // longer trusted, and with one key left no line names a key.
  r = gate({"-k", kPublic, "-k", kOtherPublic, "--key-id", kPublicId, "--key-id", otherId, "rel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, both + summary(2, 2, 0, 0, 0, 0, 0, 0, 0));
  r = gate({"-k", kPublic, "-k", kOtherPublic, "--key-id", kPublicId, "rel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "invalid    rel/new.audit: sha256(2): signature verification failed\n"
            "ok         rel/old.audit\n" +
                summary(2, 1, 1, 0, 0, 0, 0, 0, 0));

  // A file signed by a key the gate does not trust fails as under the
  // first trusted key, naming none; the others still name theirs.
  writeSigned("unknown.audit", kAudit, {"-k", KeyFixture("private-3-primes.pem")});
  r = gate({"--json", "-k", kPublic, "-k", kOtherPublic, "rel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "{\"path\":\"rel/new.audit\",\"verdict\":\"ok\",\"reason\":null,\"sha256\":\"valid\","
      "\"sha1\":\"valid\",\"key\":\"" +
          otherId +
          "\"}\n"
          "{\"path\":\"rel/old.audit\",\"verdict\":\"ok\",\"reason\":null,\"sha256\":\"valid\","
          "\"sha1\":\"valid\",\"key\":\"" +
          kPublicId +
          "\"}\n"
          "{\"path\":\"rel/unknown.audit\",\"verdict\":\"invalid\",\"reason\":\"sha256(2): "
          "signature verification failed\",\"sha256\":\"invalid\",\"sha1\":\"invalid\","
          "\"key\":null}\n"
          "{\"summary\":{\"files\":3,\"ok\":2,\"invalid\":1,\"unsigned\":0,\"refused\":0,"
          "\"unreadable\":0,\"missing\":0,\"extra\":0,\"weak\":0,\"special\":0,\"changed\":0,"
          "\"unfinished\":0},"
          "\"passed\":false,\"rollback_checked\":false}"
          "\n");

  // Every pin must be the id of a key given.
  r = gate({"-k", kPublic, "-k", kOtherPublic, "--key-id", std::string(64, 'f'), "rel"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "sealwright-verify: no key given has the pinned key id " + std::string(64, 'f') + "\n");
  Result ids = gate({"--print-key-id", "-k", kPublic, "-k", kOtherPublic, "-k", kPublic});
  EXPECT_EQ(ids.status, 0);
  EXPECT_EQ(ids.out, kPublicId + "\n" + otherId + "\n");
}

// Usage errors and start-up failures: status 2, one diagnostic, no report.
TEST_F(Gate, StartUpFailures) {
  writeSigned("a.audit", kAudit);
  ASSERT_EQ(::mkdir(path("empty").c_str(), 0755), 0);
  const std::string tryHelp = "Try 'sealwright-verify --help' for more information.\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no paths", {"-k", kPublic}, "sealwright-verify: no paths given\n" + tryHelp},
      {"unknown option",
       {"--frobnicate", "rel"},
       "sealwright-verify: unknown option '--frobnicate'\n" + tryHelp},
      {"unknown short option", {"-x", "rel"}, "sealwright-verify: unknown option '-x'\n" + tryHelp},
      {"value missing",
       {"rel", "--manifest"},
       "sealwright-verify: option '--manifest' needs a value\n" + tryHelp},
      {"bad requirement",
       {"--require=sha512", "rel"},
       "sealwright-verify: --require must be sha256, both or any, not 'sha512'\n" + tryHelp},
      {"bad key id",
       {"--key-id", "abc", "rel"},
       "sealwright-verify: --key-id must be 64 hex digits, not 'abc'\n" + tryHelp},
      {"bad key size",
       {"--min-key-bits", "2k", "rel"},
       "sealwright-verify: --min-key-bits must be a whole number of bits up to 1048576, not "
       "'2k'\n" +
           tryHelp},
      {"default key absent",
       {"rel"},
       "sealwright-verify: invalid public key: open public.key: no such file or directory\n"},
      {"private key given",
       {"-k", kPrivate, "rel"},
       "sealwright-verify: invalid public key: failed to parse public key\n"},
      {"manifest absent",
       {"-k", kPublic, "--manifest", "none", "rel"},
       "sealwright-verify: reading the manifest: open none: no such file or directory\n"},
      {"path absent",
       {"-k", kPublic, "rel", "gone"},
       "sealwright-verify: gathering files: stat gone: no such file or directory\n"},
      {"no files", {"-k", kPublic, "empty"}, "sealwright-verify: no files to check\n"},
  };
  for (const Case& c : cases) {
    Result r = gate(c.args);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// A report nobody could read passes nothing, whatever it would have said.
TEST_F(Gate, ReportThatCannotBeWrittenFails) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  writeSigned("a.audit", kAudit);
  std::string command = "cd '" + dir_ + "' && '" + BinaryOf(Program::Gate) + "' -k '" + kPublic +
                        "' rel >/dev/full 2>err";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFileText(path("err")),
            "sealwright-verify: writing the report: no space left on device\n");
}

// A report past the file size limit, with SIGXFSZ at its default: the gate
// must neither be killed by it nor pass.
TEST_F(Gate, ReportPastTheFileSizeLimitFails) {
  writeSigned("a.audit", kAudit);
  Launch launch = gateRun({"-k", kPublic, "rel"});
  launch.fileSizeLimit = 64;  // room for the diagnostic, not for the report
  launch.sizeSignalIgnored = false;
  Result limited = RunTool(launch);
  EXPECT_EQ(limited.signal, 0);
  EXPECT_EQ(limited.status, 2);
  EXPECT_EQ(limited.err, "sealwright-verify: writing the report: file too large\n");
}

// Options may follow the paths, and after "--" everything is a path.
TEST_F(Gate, OptionsAndPathsInAnyOrder) {
  writeSigned("-q.audit", kAudit);
  Result r = gate({"rel/-q.audit", "-k", kPublic, "--", "-q.audit"});
  // rel/-q.audit once, then ./-q.audit is not there.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "sealwright-verify: gathering files: stat -q.audit: no such file or directory\n");
  Result inRel = gate({"-k", kPublic, "--", "rel/-q.audit"});
  EXPECT_EQ(inRel.status, 0) << inRel.err;
  EXPECT_EQ(inRel.out, "ok         rel/-q.audit\n" + summary(1, 1, 0, 0, 0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace testing_gate
