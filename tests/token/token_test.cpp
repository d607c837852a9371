// Keys in a token through the real binaries: SoftHSM2 tokens made per test,
// signatures set against the same keys' PEM files, every failure's fatal
// line, and a token that goes away in the middle of a batch.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/sample_audit.h"
#include "support/summary.h"
#include "support/tool.h"
#include "token/softhsm.h"

namespace testing_token {
namespace {

using testing_support::Exists;
using testing_support::KeyFixture;
using testing_support::Launch;
using testing_support::ListDir;
using testing_support::MakeTempDir;
using testing_support::Program;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::WriteFileText;

const std::string kPinValue = "pin-value=" + kPin;

// Sets an environment variable for the test's own runs of the tool.
class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~Env() { ::unsetenv(name_); }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  const char* name_;
};

class Token : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = SoftHsmUnavailable(); !why.empty()) GTEST_SKIP() << why;
    dir_ = MakeTempDir("sealwright-token");
    hsm_.emplace();
    ASSERT_NO_FATAL_FAILURE(hsm_->InitToken("release"));
    ASSERT_NO_FATAL_FAILURE(hsm_->ImportPair("release", "private.pem", "signer", "01"));
    ::mkdir(path("in").c_str(), 0755);
    for (const char* name : {"a.audit", "b.audit", "c.audit", "d.audit", "e.audit"}) {
      WriteFileText(path("in/") + name, testing_support::kSampleAudit + "# " + name + "\n");
    }
  }
  void TearDown() override {
    hsm_.reset();
    if (!dir_.empty()) RemoveTree(dir_);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  Result run(const std::vector<std::string>& args, Program program = Program::Tool) {
    Launch launch;
    launch.program = program;
    launch.dir = dir_;
    launch.args = args;
    return RunTool(launch);
  }
  // The journal of the shim module, one call a line.
  std::string journal() const { return ReadFileText(path("journal")); }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  std::string dir_;
  std::optional<SoftHsm> hsm_;
};

// A release signed through the token is byte for byte the one the PEM file
// signs, for each key size; check mode and the gate pass it with the
// token's public key and with the PEM public key, and the key ids agree.
TEST_F(Token, SignaturesAreThoseOfThePemKey) {
  struct Case {
    const char* label;
    const char* id;
    const char* privateKey;
    const char* publicKey;
  } cases[] = {
      {"rsa1024", "a1", "private-1024.pem", "public-1024.pem"},
      {"rsa2048", "a2", "private.pem", "public.pem"},
      {"rsa4096", "a4", "private-4096.pem", "public-4096.pem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NO_FATAL_FAILURE(hsm_->ImportPair("release", c.privateKey, c.label, c.id));
    const std::string key = Uri(std::string("token=release;object=") + c.label, kPinValue);
    for (const char* digests : {"", "-1", "-2"}) {
      SCOPED_TRACE(digests);
      RemoveTree(path("token"));
      RemoveTree(path("pem"));
      std::vector<std::string> tokenArgs = {"-k", key, "-o", "token", "in"};
      std::vector<std::string> pemArgs = {"-k", KeyFixture(c.privateKey), "-o", "pem", "in"};
      if (*digests)
        tokenArgs.insert(tokenArgs.begin(), digests), pemArgs.insert(pemArgs.begin(), digests);
      Result signedByToken = run(tokenArgs);
      ASSERT_EQ(signedByToken.status, 0) << signedByToken.err;
      EXPECT_EQ(signedByToken.out, "");
      ASSERT_EQ(run(pemArgs).status, 0);
      ASSERT_EQ(ListDir(path("token")).size(), 5u) << signedByToken.err;
      for (const std::string& name : ListDir(path("pem"))) {
        EXPECT_EQ(ReadFileText(path("token/" + name)), ReadFileText(path("pem/" + name))) << name;
      }
    }
    const std::string publicUri =
        Uri(std::string("token=release;object=") + c.label + ";type=public");
    for (const std::string& publicKey : {publicUri, KeyFixture(c.publicKey)}) {
      SCOPED_TRACE(publicKey);
      Result checked = run({"-C", "-k", publicKey, "token"});
      EXPECT_EQ(checked.status, 0);
      EXPECT_EQ(count(checked.err, "Valid   - "), 5) << checked.err;
      // The 1024-bit fixture is under the gate's default floor.
      Result gated = run({"--min-key-bits", "1024", "-k", publicKey, "token"}, Program::Gate);
      EXPECT_EQ(gated.status, 0) << gated.out << gated.err;
    }
    Result tokenId =
        run({"--min-key-bits", "1024", "--print-key-id", "-k", publicUri}, Program::Gate);
    Result pemId = run({"--min-key-bits", "1024", "--print-key-id", "-k", KeyFixture(c.publicKey)},
                       Program::Gate);
    EXPECT_EQ(tokenId.status, 0) << tokenId.err;
    EXPECT_EQ(tokenId.out, pemId.out);
    EXPECT_EQ(tokenId.out.size(), 65u);
    // Without type= the gate takes the public key object; with type=private
    // and a PIN, the private key's own public half.
    for (const std::string query : {"", ";type=private"}) {
      Result id = run({"--min-key-bits", "1024", "--print-key-id", "-k",
                       Uri(std::string("token=release;object=") + c.label + query, kPinValue)},
                      Program::Gate);
      EXPECT_EQ(id.out, pemId.out) << query << id.err;
      // Refused for its size, the key is named without its PIN.
      Result small = run({"--min-key-bits", "8192", "--print-key-id", "-k",
                          Uri(std::string("token=release;object=") + c.label + query, kPinValue)},
                         Program::Gate);
      EXPECT_EQ(small.status, 2);
      EXPECT_EQ(small.err.find(kPinValue), std::string::npos) << small.err;
    }
  }
}

// Without module-path the URI goes to p11-kit's proxy, which loads the
// modules the system registers, SoftHSM2 among them.
TEST_F(Token, WithoutAModuleTheProxyFindsTheToken) {
  if (::access(SEALWRIGHT_P11_PROXY, R_OK) != 0)
    GTEST_SKIP() << "p11-kit's proxy module is not installed";
  Result r =
      run({"-k", "pkcs11:token=release;object=signer?" + kPinValue, "-o", "out", "in/a.audit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "<ts> Signed file: out/a.audit\n" + testing_support::SignSummary(1, 1));
  Result checked = run({"-C", "-k", "pkcs11:token=release;object=signer;type=public", "out"});
  EXPECT_EQ(checked.err, "<ts> Valid   - a.audit\n" + testing_support::CheckSummary(1, 1, 0, 0));
}

// module-name= is the module that p11-kit's registry names so; the
// softhsm2 package registers itself as softhsm2.
TEST_F(Token, ModuleNameIsLookedUpInP11KitsRegistry) {
  if (::access("/usr/share/p11-kit/modules/softhsm2.module", R_OK) != 0) {
    GTEST_SKIP() << "SoftHSM2 is not registered with p11-kit here";
  }
  Result r = run({"-C", "-k", "pkcs11:token=release;object=signer?module-name=softhsm2", "in"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.err, "NONE    - "), 5) << r.err;
}

// The PIN in each of its forms; a value that names a readable file stands
// for that file's content, as a passphrase does.
TEST_F(Token, PinFromOptionFileOrUri) {
  WriteFileText(path("pin.txt"), kPin + "\n");
  const std::string key = Uri("token=release;object=signer");
  struct Case {
    const char* label;
    std::vector<std::string> args;
  } cases[] = {
      {"-p value", {"-k", key, "-p", kPin}},
      {"-p file", {"-k", key, "-p", "pin.txt"}},
      {"pin-source file:",
       {"-k", Uri("token=release;object=signer", "pin-source=file:" + path("pin.txt"))}},
      {"pin-source path",
       {"-k", Uri("token=release;object=signer", "pin-source=" + path("pin.txt"))}},
      {"pin-value", {"-k", Uri("token=release;object=signer", kPinValue)}},
      {"-p over a wrong pin-value",
       {"-k", Uri("token=release;object=signer", "pin-value=0000"), "-p", kPin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RemoveTree(path("out"));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out", "in/a.audit"});
    Result r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "<ts> Signed file: out/a.audit\n" + testing_support::SignSummary(1, 1));
  }
}

// Every way a token key fails to load: one fatal line, status 1, nothing on
// standard output, no PIN in any message, and the module finalised as often
// as it was initialised. Each runs through the shim, which journals the
// calls, over SoftHSM2.
TEST_F(Token, EachFailureHasItsFatalLine) {
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPair("release", "ec-pkcs8.pem", "ec", "02"));
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPair("release", "private-1024.pem", "twin", "03"));
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPair("release", "private-4096.pem", "twin", "04"));
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPublic("release", "public-exponent-1.pem", "e1", "05"));
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPublic("release", "public-exponent-even.pem", "even", "06"));
  // Private keys whose public key objects belong to other keys: one of
  // another size, one with the same modulus and another exponent.
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPrivate("release", "private.pem", "mismatched", "07"));
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPublic("release", "public-1024.pem", "mismatched", "07"));
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPrivate("release", "private-1024.pem", "exponent", "08"));
  ASSERT_NO_FATAL_FAILURE(hsm_->ImportPublic("release", "public-exponent-3.pem", "exponent", "08"));
  ASSERT_EQ(::mkfifo(path("fifo.so").c_str(), 0644), 0);
  WriteFileText(path("not-a-library.so"), std::string(8192, '#') + "\n");
  Env target("SEALWRIGHT_SHIM_TARGET", SoftHsmModule());
  Env journaled("SEALWRIGHT_SHIM_JOURNAL", path("journal"));
  const std::string& shim = ShimModule();
  auto uri = [&](const std::string& attributes, const std::string& query = kPinValue) {
    return Uri(attributes, query, shim);
  };

  struct Case {
    const char* label;
    std::vector<std::string> args;      // before the file
    std::string line;                   // the fatal line, without its stamp
    const char* shimSetting = nullptr;  // NAME=value for the shim
    bool loaded = true;                 // whether the module got as far as C_Initialize
  } cases[] = {
      {"module missing",
       {"-k", Uri("token=release;object=signer", kPinValue, path("none/libnone.so"))},
       "Invalid private key: loading PKCS#11 module: open " + path("none/libnone.so") +
           ": no such file or directory",
       nullptr,
       false},
      {"no PKCS#11 module",
       {"-k", Uri("token=release;object=signer", kPinValue, SEALWRIGHT_NOT_A_MODULE)},
       std::string("Invalid private key: loading PKCS#11 module: ") + SEALWRIGHT_NOT_A_MODULE +
           " is not a PKCS#11 module",
       nullptr,
       false},
      {"a FIFO for a module, never waited on",
       {"-k", Uri("token=release;object=signer", kPinValue, path("fifo.so"))},
       "Invalid private key: loading PKCS#11 module: " + path("fifo.so") +
           " is not a PKCS#11 module",
       nullptr,
       false},
#ifdef __linux__
      {"not a library",
       {"-k", Uri("token=release;object=signer", kPinValue, path("not-a-library.so"))},
       "Invalid private key: loading PKCS#11 module: " + path("not-a-library.so") +
           ": invalid ELF header",
       nullptr,
       false},
#endif
      {"no token",
       {"-k", uri("token=nosuch;object=signer")},
       "Invalid private key: no token matches pkcs11:token=nosuch"},
      {"no key",
       {"-k", uri("token=release;object=nosuch")},
       "Invalid private key: no private key matches pkcs11:object=nosuch;type=private in token "
       "\"release\""},
      {"no public key",
       {"-C", "-k", uri("token=release;object=nosuch")},
       "Invalid public key: no public key matches pkcs11:object=nosuch;type=public in token "
       "\"release\""},
      {"two keys",
       {"-k", uri("token=release;object=twin")},
       "Invalid private key: several private keys match pkcs11:object=twin;type=private in token "
       "\"release\": pkcs11:id=%03;object=twin;type=private and "
       "pkcs11:id=%04;object=twin;type=private"},
      {"wrong PIN",
       {"-k", uri("token=release;object=signer", "pin-value=0000")},
       "Invalid private key: logging in to token \"release\": wrong PIN"},
      {"wrong PIN from -p",
       {"-k", uri("token=release;object=signer", ""), "-p", "0000"},
       "Invalid private key: logging in to token \"release\": wrong PIN"},
      {"PIN locked at login",
       {"-k", uri("token=release;object=signer")},
       "Invalid private key: logging in to token \"release\": the PIN is locked",
       "SEALWRIGHT_SHIM_LOGIN=locked"},
      {"PIN locked before login",
       {"-k", uri("token=release;object=signer")},
       "Invalid private key: logging in to token \"release\": the PIN is locked",
       "SEALWRIGHT_SHIM_PIN_LOCKED=1"},
      {"no PIN",
       {"-k", uri("token=release;object=signer", "")},
       "Invalid private key: token \"release\" needs a PIN and none was given"},
      {"not RSA",
       {"-k", uri("token=release;object=ec")},
       "Invalid private key: not an RSA private key"},
      {"public key not RSA",
       {"-C", "-k", uri("token=release;object=ec")},
       "Invalid public key: not an RSA public key"},
      {"not allowed to sign",
       {"-k", uri("token=release;object=signer")},
       "Invalid private key: pkcs11:id=%01;object=signer;type=private is not allowed to sign",
       "SEALWRIGHT_SHIM_NO_SIGN=1"},
      {"no CKM_RSA_PKCS",
       {"-k", uri("token=release;object=signer")},
       "Invalid private key: token \"release\" cannot sign with CKM_RSA_PKCS",
       "SEALWRIGHT_SHIM_NO_RSA_PKCS=1"},
      {"exponent 1",
       {"-C", "-k", uri("token=release;object=e1")},
       "Invalid public key: the public exponent of pkcs11:id=%05;object=e1;type=public is "
       "unusable"},
      {"even exponent",
       {"-C", "-k", uri("token=release;object=even")},
       "Invalid public key: the public exponent of pkcs11:id=%06;object=even;type=public is "
       "unusable"},
      {"public key of another key",
       {"-k", uri("token=release;object=mismatched")},
       "Invalid private key: the public key pkcs11:id=%07;object=mismatched;type=public is not "
       "the public half of pkcs11:id=%07;object=mismatched;type=private"},
      {"public key with another exponent",
       {"-k", uri("token=release;object=exponent")},
       "Invalid private key: self-test: the signature of "
       "pkcs11:id=%08;object=exponent;type=private does not verify with its public key"},
      {"signing with a public key URI",
       {"-k", uri("token=release;object=signer;type=public")},
       "Invalid private key: signing needs a private key (type=private)",
       nullptr,
       false},
      {"module not registered",
       {"-k", "pkcs11:token=release?module-name=nosuch"},
       "Invalid private key: invalid token URI: no PKCS#11 module is registered as nosuch",
       nullptr,
       false},
      {"misspelt attribute",
       {"-k", uri("token=release;objcet=signer")},
       "Invalid private key: invalid token URI: unknown attribute",
       nullptr,
       false},
      {"pin-source missing",
       {"-k", uri("token=release;object=signer", "pin-source=file:" + path("no-pin"))},
       "Invalid private key: reading the PIN: open " + path("no-pin") +
           ": no such file or directory",
       nullptr,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string setting = c.shimSetting != nullptr ? c.shimSetting : "";
    const std::string name = setting.substr(0, setting.find('='));
    std::optional<Env> set;
    if (!setting.empty()) set.emplace(name.c_str(), setting.substr(name.size() + 1));
    ::unlink(path("journal").c_str());
    std::vector<std::string> args = c.args;
    args.push_back("in/a.audit");
    Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "<ts> " + c.line + "\n");
    EXPECT_EQ(r.err.find(testing_support::kSecretMark), std::string::npos);
    EXPECT_FALSE(Exists(path("in/a.audit.signed")));
    const std::string calls = journal();
    EXPECT_EQ(count(calls, "C_Initialize"), c.loaded ? 1 : 0) << calls;
    EXPECT_EQ(count(calls, "C_Finalize"), count(calls, "C_Initialize")) << calls;
    // A refused PIN is never tried again, and a locked one not at all.
    EXPECT_LE(count(calls, "C_Login"), 1) << calls;
    if (name == "SEALWRIGHT_SHIM_PIN_LOCKED") {
      EXPECT_EQ(count(calls, "C_Login"), 0) << calls;
    }
  }
}

// A value that does not begin with pkcs11: is a file, whatever it holds.
TEST_F(Token, OnlyAValueBeginningWithPkcs11IsAUri) {
  Result r = run({"-k", "./pkcs11:token=release", "in/a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "<ts> Invalid private key: open ./pkcs11:token=release: no such file or directory\n");
}

// One initialisation that lets the module use the system's locks, one
// login for the whole batch, two C_Sign calls a file (and one for the
// self-test), and nothing the module prints on standard output, also where
// standard output is the gate's answer.
TEST_F(Token, OneLoginPerRunAndAQuietStandardOutput) {
  Env target("SEALWRIGHT_SHIM_TARGET", SoftHsmModule());
  Env journaled("SEALWRIGHT_SHIM_JOURNAL", path("journal"));
  Env chatty("SEALWRIGHT_SHIM_CHATTY", "1");
  Result r =
      run({"-k", Uri("token=release;object=signer", kPinValue, ShimModule()), "-o", "out", "in"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(count(r.err, "Signed file: "), 5) << r.err;
  EXPECT_EQ(r.err.find("shim"), std::string::npos) << r.err;
  const std::string calls = journal();
  EXPECT_EQ(count(calls, "C_Initialize 2\n"), 1) << calls;  // CKF_OS_LOCKING_OK
  EXPECT_EQ(count(calls, "C_Login"), 1) << calls;
  EXPECT_EQ(count(calls, "C_Sign 51\n"), 1 + 5) << calls;  // SHA-256 DigestInfo
  EXPECT_EQ(count(calls, "C_Sign 35\n"), 5) << calls;      // SHA-1 DigestInfo
  EXPECT_EQ(count(calls, "C_Finalize"), 1) << calls;

  Result id = run({"--print-key-id", "-k", Uri("token=release;object=signer", "", ShimModule())},
                  Program::Gate);
  Result pemId = run({"--print-key-id", "-k", KeyFixture("public.pem")}, Program::Gate);
  EXPECT_EQ(id.status, 0);
  EXPECT_EQ(id.out, pemId.out);
  Result checked = run({"-C", "-k", Uri("token=release;object=signer", "", ShimModule()), "out"});
  EXPECT_EQ(checked.out, "");
  EXPECT_EQ(count(checked.err, "Valid   - "), 5) << checked.err;
}

// Start-up that fails after the key was opened still closes the session
// and finalises the module.
TEST_F(Token, ModuleIsFinalisedWhenStartUpFailsAfterTheKey) {
  Env target("SEALWRIGHT_SHIM_TARGET", SoftHsmModule());
  Env journaled("SEALWRIGHT_SHIM_JOURNAL", path("journal"));
  ::mkdir(path("empty").c_str(), 0755);
  WriteFileText(path("taken"), "");
  const std::string key = Uri("token=release;object=signer", kPinValue, ShimModule());
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"-k", key, "empty"}, "No files to process."},
      {{"-k", key, "-o", "taken", "in"},
       "Invalid output directory: output is not a directory: taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ::unlink(path("journal").c_str());
    Result r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "<ts> " + c.line + "\n");
    EXPECT_EQ(count(journal(), "C_Login"), 1) << journal();
    EXPECT_EQ(count(journal(), "C_Finalize"), 1) << journal();
  }
}

// The token goes away after the second file: that file and every later one
// get the same ERROR line without the token being asked again, none of
// them is written, and the run ends as every run does, with status 0.
TEST_F(Token, TokenRemovedInTheMiddleOfABatch) {
  Env target("SEALWRIGHT_SHIM_TARGET", SoftHsmModule());
  Env journaled("SEALWRIGHT_SHIM_JOURNAL", path("journal"));
  Env limit("SEALWRIGHT_SHIM_SIGN_LIMIT", "5");  // the self-test and two files
  Result r =
      run({"-k", Uri("token=release;object=signer", kPinValue, ShimModule()), "-o", "out", "in"});
  EXPECT_EQ(r.status, 0);
  std::string expected = "<ts> Signed file: out/a.audit\n<ts> Signed file: out/b.audit\n";
  for (const char* name : {"c.audit", "d.audit", "e.audit"}) {
    expected += std::string("<ts> ERROR: Computing signatures: ") + name +
                ": failed to sign: token \"release\": C_SignInit: CKR_DEVICE_REMOVED\n";
  }
  EXPECT_EQ(r.err, expected + testing_support::SignSummary(5, 2));
  EXPECT_EQ(ListDir(path("out")), (std::vector<std::string>{"a.audit", "b.audit"}));
  const std::string calls = journal();
  EXPECT_EQ(count(calls, "C_SignInit"), 6) << calls;
  EXPECT_EQ(count(calls, "C_Sign "), 5) << calls;
  EXPECT_EQ(count(calls, "C_Finalize"), 1) << calls;
}

// A batch killed half way leaves only whole signed files, and the token
// signs again afterwards.
TEST_F(Token, BatchKilledHalfWayLeavesWholeFilesAndAUsableToken) {
  ::mkdir(path("many").c_str(), 0755);
  for (int i = 0; i < 400; ++i) {
    WriteFileText(path("many/f" + std::to_string(1000 + i) + ".audit"),
                  testing_support::kSampleAudit + "# " + std::to_string(i) + "\n");
  }
  const std::string key = Uri("token=release;object=signer", kPinValue);
  Launch launch;
  launch.dir = dir_;
  launch.args = {"-k", key, "-o", "out", "many"};
  launch.whileRunning = [&](pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ListDir(path("out")).size() < 20 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
  };
  ::mkdir(path("out").c_str(), 0755);
  Result killed = RunTool(launch);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  std::vector<std::string> written = ListDir(path("out"));
  ASSERT_GE(written.size(), 20u);
  ASSERT_LT(written.size(), 400u);
  for (const std::string& name : written) ASSERT_TRUE(name.ends_with(".audit")) << name;
  Result checked = run({"-C", "-k", KeyFixture("public.pem"), "out"});
  EXPECT_EQ(count(checked.err, "Valid   - "), static_cast<int>(written.size())) << checked.err;

  Result again = run({"-k", key, "-o", "again", "in/a.audit"});
  EXPECT_EQ(again.err, "<ts> Signed file: again/a.audit\n" + testing_support::SignSummary(1, 1));
}

// The PIN of a URI is blanked in the argument vector once parsed, as a -p
// passphrase is, so other users listing processes do not see it: by each
// command that takes a key.
TEST_F(Token, PinValueIsHiddenFromTheProcessList) {
  if (!testing_support::TracingAvailable()) GTEST_SKIP() << "the tool cannot be traced here";
  const std::string signer = Uri("token=release;object=signer", kPinValue + "&pin-source=x");
  const std::string verifier =
      Uri("token=release;object=signer;type=private", kPinValue + "&pin-source=x");
  struct Case {
    const char* label;
    Program program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"signing", Program::Tool, {"-k", signer, "-o", "out", "in/a.audit"}},
      {"the manifest", Program::Manifest, {"-k", signer, "--name", "r", "-o", "m.txt", "in"}},
      {"the gate", Program::Gate, {"--print-key-id", "-k", verifier}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Launch launch;
    launch.dir = dir_;
    launch.program = c.program;
    launch.args = c.args;
    launch.listDescriptorsAtExit = true;
    Result r = RunTool(launch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.commandLineAtExit.find("pin-value=***************&pin-source=x"), std::string::npos)
        << r.commandLineAtExit;
    EXPECT_EQ(r.commandLineAtExit.find(testing_support::kSecretMark), std::string::npos);
  }
}

// The gate names a key whose id is not the pinned one by its URI, without
// the URI's PIN.
TEST_F(Token, GateNamesAWrongKeyWithoutItsPin) {
  const std::string key = Uri("token=release;object=signer", kPinValue + "&pin-source=x");
  Result r = run({"--key-id", std::string(64, '0'), "-k", key, "in"}, Program::Gate);
  Result id = run({"--print-key-id", "-k", KeyFixture("public.pem")}, Program::Gate);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "sealwright-verify: " + Uri("token=release;object=signer", "pin-source=x") +
                       " has key id " + id.out.substr(0, 64) + ", not the pinned " +
                       std::string(64, '0') + "\n");
}

// Two tokens that both match the URI: the PIN goes to neither.
TEST_F(Token, SeveralMatchingTokensAreNamed) {
  ASSERT_NO_FATAL_FAILURE(hsm_->InitToken("backup"));
  Result r = run({"-k", Uri("model=SoftHSM%20v2;object=signer", kPinValue), "in/a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "<ts> Invalid private key: several tokens match pkcs11:model=SoftHSM%20v2: "
            "\"backup\" and \"release\"\n");
}

}  // namespace
}  // namespace testing_token
