// Every way of giving the passphrase of an encrypted key, right or wrong, in
// every output mode: the passphrase, a passphrase file's content and the key
// in clear never appear in standard output, standard error, any written
// file or, once parsed, the command line that other users see.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "secrets.h"
#include "tool.h"

namespace reliability {
namespace {

const std::string kAudit = "<custom_item>\n  description : \"x\"\n</custom_item>\n";

struct KeyUse {
  const char* key;                // fixture
  std::vector<std::string> pass;  // how the passphrase is given; {} for not at all
  bool loads;
};

TEST(Secrets, NeverShownWhateverThePassphraseAndOutput) {
  const std::string pass = kPassphrase;
  const std::string inner = "sw fixture pass Zq7xK2 inner";
  auto file = [](const char* name) { return KeyFixture(name); };
  const KeyUse uses[] = {
      {"private-aes-128-cbc.pem", {"-p", pass}, true},
      {"private-aes-192-cbc.pem", {"-p=" + pass}, true},
      {"private-aes-256-cbc.pem", {"--p", file("passphrase.txt")}, true},
      {"private-des-ede3-cbc.pem", {"-p", file("passphrase-crlf.txt")}, true},
      {"private-aes-128-cbc.pem", {"-p", file("passphrase-blanks.txt")}, true},
      {"private-aes-128-cbc-inner-blank.pem", {"-p", inner}, true},
      {"private-aes-128-cbc-inner-blank.pem", {"-p", file("passphrase-inner-blank.txt")}, true},
      {"private-aes-256-cbc.pem", {"-p", pass + "-wrong"}, false},
      {"private-aes-256-cbc.pem", {"-p", file("passphrase-inner-blank.txt")}, false},
      {"private-des-ede3-cbc.pem", {"-p", inner}, false},
      {"private-aes-256-cbc.pem", {}, false},
      {"private-pkcs8-encrypted.pem", {"-p", pass}, false},
      // An unencrypted key ignores the passphrase, which must not show either.
      {"private.pem", {"-p", pass}, true},
  };
  const std::vector<std::vector<std::string>> outputs = {{}, {"-o", "out"}, {"-R"}, {"-C"}};
  int runs = 0;
  for (const KeyUse& use : uses) {
    for (const auto& output : outputs) {
      SCOPED_TRACE(std::string(use.key) + (use.pass.empty() ? "" : " " + use.pass.back()) +
                   (output.empty() ? "" : " " + output[0]));
      const std::string dir = MakeTempDir("sealwright-secrets");
      WriteFileText(dir + "/a.audit", kAudit);
      std::vector<std::string> args = {
          "-k", output == std::vector<std::string>{"-C"} ? file("public.pem") : file(use.key)};
      args.insert(args.end(), use.pass.begin(), use.pass.end());
      args.insert(args.end(), output.begin(), output.end());
      args.push_back("a.audit");
      Launch launch;
      launch.dir = dir;
      launch.args = args;
      launch.listDescriptorsAtExit = TracingAvailable();
      Result r = RunTool(launch);
      ++runs;

      const bool checking = !output.empty() && output[0] == "-C";
      EXPECT_EQ(r.status, checking || use.loads ? 0 : 1) << r.err;
      if (!checking && use.loads) {
        EXPECT_NE(r.err.find("Signed file: "), std::string::npos);
      }
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(FindLeaks(r, dir), std::vector<std::string>{});
      if (TracingAvailable()) {
        EXPECT_EQ(r.commandLineAtExit.find("Zq7xK2"), std::string::npos)
            << "the passphrase is still on the command line";
      }
      RemoveTree(dir);
    }
  }
  std::cout << "runs with an encrypted or protected key: " << runs << "\n";
}

// A run that fails while parsing the options ends before any key is read,
// and its messages show no passphrase given before the fault.
TEST(Secrets, NotInParserMessages) {
  const std::string dir = MakeTempDir("sealwright-secrets");
  const std::vector<std::vector<std::string>> argvs = {
      {"-p", kPassphrase, "-Z", "a.audit"},
      {"-p", kPassphrase, "-C=maybe", "a.audit"},
      {"-p", kPassphrase, "-k"},
  };
  for (const auto& args : argvs) {
    SCOPED_TRACE(args[2]);
    Launch launch;
    launch.dir = dir;
    launch.args = args;
    Result r = RunTool(launch);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(FindLeaks(r, dir), std::vector<std::string>{});
  }
  RemoveTree(dir);
}

}  // namespace
}  // namespace reliability
