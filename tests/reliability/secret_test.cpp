// Every way of giving the passphrase of an encrypted key, right or wrong, in
// every output mode: the passphrase, a passphrase file's content and the key
// in clear never appear in standard output, standard error, any written
// file or, once parsed, the command line that other users see.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "secrets.h"
#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/scratch.h"
#include "support/tool.h"

namespace reliability {
namespace {

using testing_support::CanRunAsNobody;
using testing_support::KeyFixture;
using testing_support::kNotStarted;
using testing_support::kPassphrase;
using testing_support::Launch;
using testing_support::ReadFileText;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::TracingAvailable;

const std::string kAudit = "<custom_item>\n  description : \"x\"\n</custom_item>\n";

// Each test in a scratch directory of its own, where the tool runs.
class Secrets : public testing_support::ScratchTest {
 protected:
  Secrets() : ScratchTest("sealwright-secrets") {}
};

struct KeyUse {
  const char* key;                // fixture
  std::vector<std::string> pass;  // how the passphrase is given; {} for not at all
  bool loads;
};

TEST_F(Secrets, NeverShownWhateverThePassphraseAndOutput) {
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
      Renew();  // each run with a directory of its own
      put("a.audit", kAudit);
      std::vector<std::string> args = {
          "-k", output == std::vector<std::string>{"-C"} ? file("public.pem") : file(use.key)};
      args.insert(args.end(), use.pass.begin(), use.pass.end());
      args.insert(args.end(), output.begin(), output.end());
      args.push_back("a.audit");
      Launch launch = launchHere(args);
      launch.listDescriptorsAtExit = TracingAvailable();
      Result r = RunTool(launch);
      ++runs;

      const bool checking = !output.empty() && output[0] == "-C";
      EXPECT_EQ(r.status, checking || use.loads ? 0 : 1) << r.err;
      if (!checking && use.loads) {
        EXPECT_NE(r.err.find("Signed file: "), std::string::npos);
      }
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(FindLeaks(r, dir_), std::vector<std::string>{});
      if (TracingAvailable()) {
        EXPECT_EQ(r.commandLineAtExit.find("Zq7xK2"), std::string::npos)
            << "the passphrase is still on the command line";
      }
    }
  }
  std::cout << "runs with an encrypted or protected key: " << runs << "\n";
}

// A run that fails while parsing the options ends before any key is read,
// and its messages show no passphrase given before the fault.
TEST_F(Secrets, NotInParserMessages) {
  const std::vector<std::vector<std::string>> argvs = {
      {"-p", kPassphrase, "-Z", "a.audit"},
      {"-p", kPassphrase, "-C=maybe", "a.audit"},
      {"-p", kPassphrase, "-k"},
  };
  for (const auto& args : argvs) {
    SCOPED_TRACE(args[2]);
    Result r = RunTool(launchHere(args));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(FindLeaks(r, dir_), std::vector<std::string>{});
  }
}

// The first word after label in text; empty when absent.
std::string wordAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return "";
  std::istringstream in(text.substr(at + label.size()));
  std::string word;
  in >> word;
  return word;
}

// Core dumps are off before any key is read: the tool is caught while it
// waits for its passphrase on a FIFO, after it has read the key file and
// before the key is decrypted. On Linux, a process that is not dumpable
// has its /proc entries owned by root, whatever user it runs as.
TEST_F(Secrets, NoCoreDumpOnceKeysAreRead) {
  if (::access("/proc/self/limits", R_OK) != 0) GTEST_SKIP() << "no /proc here";
  const bool root = ::geteuid() == 0;
  if (root && !CanRunAsNobody()) GTEST_SKIP() << "as root, this needs the user nobody";
  const std::string fifo = path("pass");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
  Launch launch = launchHere({"-k", KeyFixture("private-aes-128-cbc.pem"), "-p", fifo, "a.audit"});
  // A core limit of its own to lower, and, as root, a user who is not.
  launch.coreDumpsUnlimited = true;
  launch.asNobody = root;
  std::string limits, uid;
  struct stat st = {};
  int statted = -1;
  launch.whileRunning = [&](pid_t pid) {
    // Opening the FIFO for writing succeeds once the tool opened it to read.
    int writer = -1;
    for (int tries = 0; writer < 0 && tries < 2000; ++tries) {
      writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(writer, 0) << "the tool never opened its passphrase file";
    const std::string proc = "/proc/" + std::to_string(pid);
    limits = ReadFileText(proc + "/limits");
    statted = ::stat((proc + "/status").c_str(), &st);
    uid = wordAfter(ReadFileText(proc + "/status"), "Uid:");
    ::close(writer);
  };
  const Result r = RunTool(launch);
  if (HasFatalFailure()) return;

  EXPECT_NE(r.status, kNotStarted);
  EXPECT_EQ(wordAfter(limits, "Max core file size"), "0") << limits;
  ASSERT_EQ(statted, 0);
  ASSERT_NE(uid, "0") << "the tool must run as a user other than root";
  ASSERT_NE(uid, "");
  EXPECT_EQ(st.st_uid, 0u) << "the tool is still dumpable";
}

}  // namespace
}  // namespace reliability
