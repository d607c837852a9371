// The release gate through its real binary: a release made and signed with
// sealwright itself, then judged; exact standard output and exit status.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/files.h"
#include "tests/support/key_fixtures.h"
#include "tests/support/sample_audit.h"
#include "tests/support/tool.h"

namespace testing_gate {
namespace {

using testing_support::BinaryOf;
using testing_support::CanRunAsNobody;
using testing_support::KeyFixture;
using testing_support::kSampleAudit;
using testing_support::Launch;
using testing_support::MakeTempDir;
using testing_support::Program;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::WriteFileText;

const std::string kPrivate = KeyFixture("private.pem");
const std::string kPublic = KeyFixture("public.pem");
// What `openssl pkey -pubin -in public.pem -outform DER | sha256sum` prints.
const std::string kPublicId = "566e0ad94f9c574e283f073502305f9b044313e0ade294133d52b4e1e559efc0";
const std::string kOtherPublic = KeyFixture("public-4096.pem");

const std::string& kAudit = kSampleAudit;

// The summary line of a run that checked no rollback, as every run without
// --state or --min-sequence; changed counts files a signed manifest lists
// with another digest.
std::string summary(int files, int ok, int invalid, int unsignedFiles, int refused, int unreadable,
                    int missing, int extra, int weak, int changed = 0) {
  auto n = [](int count) { return std::to_string(count); };
  return n(files) + (files == 1 ? " file: " : " files: ") + n(ok) + " ok, " + n(invalid) +
         " invalid, " + n(unsignedFiles) + " unsigned, " + n(refused) + " refused, " +
         n(unreadable) + " unreadable, " + n(missing) + " missing, " + n(extra) + " extra, " +
         n(weak) + " weak, " + n(changed) + " changed; rollback not checked\n";
}

class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("sealwright-gate");
    ASSERT_EQ(::mkdir((dir_ + "/rel").c_str(), 0755), 0);
  }
  void TearDown() override { RemoveTree(dir_); }

 public:
  // Writes rel/name; its directories are made as needed.
  void write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/rel/" + name;
    for (size_t slash = path.find('/', dir_.size() + 5); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    WriteFileText(path, text);
  }
  // Signs rel/name in place with sealwright, with its extra flags.
  void sign(const std::string& name, std::vector<std::string> flags = {}) {
    flags.insert(flags.end(), {"-R", "-k", kPrivate, "rel/" + name});
    Result r = RunTool(dir_, flags);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void writeSigned(const std::string& name, const std::string& text,
                   std::vector<std::string> flags = {}) {
    write(name, text);
    sign(name, std::move(flags));
  }
  // Appends text to rel/name.
  void append(const std::string& name, const std::string& text) {
    write(name, ReadFileText(dir_ + "/rel/" + name) + text);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  Result gate(std::vector<std::string> args, bool asNobody = false) {
    Launch launch;
    launch.program = Program::Gate;
    launch.dir = dir_;
    launch.args = std::move(args);
    launch.asNobody = asNobody;
    return RunTool(launch);
  }

 protected:
  std::string dir_;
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
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    RemoveTree(dir_);
    SetUp();
    s.make(*this);
    std::vector<std::string> args = s.options;
    args.insert(args.end(), {"-k", kPublic, "rel"});
    Result r = gate(args);
    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(r.out, s.out);
    EXPECT_EQ(r.err, "");
  }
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
         {"changed", 0}}},
       {"passed", false},
       {"rollback_checked", false}},
  };
  for (size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(objects[i], expected[i]) << i;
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
  Launch launch;
  launch.program = Program::Gate;
  launch.dir = dir_;
  launch.args = {"-k", kPublic, "rel"};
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
