// Start-up through the real binary: options, usage, version, fatal lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/tool.h"

namespace testing_cli {
namespace {

using testing_support::CanRunAsNobody;
using testing_support::Exists;
using testing_support::Launch;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::WriteFileText;

// The build has to define this macro. Wrapping it in std::string makes the + a string
// concatenation, which two plain character literals would not allow.
const std::string kKeys = std::string(SEALWRIGHT_TEST_DATA) + "/keys";
const std::string kPrivate = kKeys + "/private.pem";
const std::string kPublic = kKeys + "/public.pem";
// Compared byte for byte, so the blanks after "Date:" and "Build:" count, and a binary that prints
// a value after either label fails here.
const std::string kVersion = "Version: 1.1.0\nDate:    \nBuild:   \n";

// The usage text for a program called name.
std::string UsageText(const std::string& name = "sealwright") {
  // Only the first line depends on name. The text ends in a newline, so a test can append a fatal
  // line to it directly.
  return "Usage: " + name +
         " [options] <file> [files..]\n"
         "\n"
         "Positional:\n"
         "  file    - File to sign\n"
         "\n"
         "Options:\n"
         "  -1\tGenerate only SHA1\n"
         "  -2\tGenerate only SHA256\n"
         "  -C\tCheck Audit: Check the audit with a public key\n"
         "  -F\tForce Write: Force the write of signature regardless of changes\n"
         "  -R\tReplace Original: Replace original file with signed\n"
         "  -V\tVersion: Display version and build\n"
         "  -k string\n"
         "    \tKey File: Key to sign or check with (Default: private.pem for signing, "
         "public.pem for checking)\n"
         "  -o string\n"
         "    \tOutput Dir: Write signed audits to specified directory\n"
         "  -p string\n"
         "    \tPassphrase: Passphrase or filename with phrase for the private key\n";
}

// GoogleTest builds a new fixture for each test, so no test sees files left by another. Relative
// names in the tool's arguments and names passed to path() meet in dir_.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("sealwright-test"); }
  // This also runs after a failed ASSERT has left the test body early, so the tests here need no
  // clean-up of their own.
  void TearDown() override { RemoveTree(dir_); }
  // args leaves out the program name. Tests that need another argv0 or another user fill in a
  // Launch instead.
  Result run(const std::vector<std::string>& args) { return RunTool(dir_, args); }
  // For the test's own file calls. The tool can be given the bare name, as with "a/b/c" and
  // path("a/b/c") below.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(Startup, NoArgumentsPrintsUsageThenFatalLine) {
  Result r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The usage carries no time stamp, while the fatal line after it does. The status is 1, whereas
  // a parse failure gives 2.
  EXPECT_EQ(r.err, UsageText() + "<ts> Missing required parameters.\n");
}

TEST_F(Startup, UsageNamesTheProgramByItsBaseName) {
  Launch launch;
  launch.dir = dir_;
  launch.args = {"-h"};
  // The name is what follows the last slash: "./bin/sealwright" gives "sealwright", and
  // "/opt/tools/signer" below gives "signer".
  launch.argv0 = "./bin/sealwright";
  Result r = RunTool(launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, UsageText("sealwright"));
  launch.argv0 = "/opt/tools/signer";
  r = RunTool(launch);
  EXPECT_EQ(r.err, UsageText("signer"));
}

TEST_F(Startup, HelpPrintsUsageAloneAndExitsZero) {
  // One dash or two makes no difference, and a value, as in "-h=1", is accepted. Nothing creates
  // a.audit, so status 0 also shows that files are not looked for.
  for (const char* help : {"-h", "-help", "--h", "--help", "-h=1"}) {
    Result r = run({help, "a.audit"});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out, "") << help;
    EXPECT_EQ(r.err, UsageText()) << help;
  }
}

TEST_F(Startup, VersionWinsOverEverythingButParseFailures) {
  // Neither the key nor the files named here exist, so a clean exit shows that the version is
  // printed before either is needed.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-V"}, {"-V", "missing.audit"}, {"-C", "-k", "nokey", "--V", "x"}, {"-V=true"}}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, kVersion);
    EXPECT_EQ(r.err, "");
  }
  // The unknown option stands after -V, so parsing has to run to its end before -V takes effect.
  Result r = run({"-V", "-x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "flag provided but not defined: -x\n" + UsageText());
}

TEST_F(Startup, EverySpellingOfABooleanValueIsAccepted) {
  // -V set prints the version; -V cleared leaves a run without files.
  struct Case {
    const char* value;
    bool set;
  } cases[] = {
      {"1", true},    {"t", true},      {"T", true},      {"TRUE", true},
      {"true", true}, {"True", true},   {"0", false},     {"f", false},
      {"F", false},   {"FALSE", false}, {"false", false}, {"False", false},
  };
  for (const Case& c : cases) {
    // The bare -V sets the option first, so a false value has to clear it rather than merely leave
    // a default alone. "-V" then "-V=0" ends with the option off and no files, hence status 1.
    Result r = run({"-V", std::string("-V=") + c.value});
    if (c.set) {
      EXPECT_EQ(r.status, 0) << c.value;
      EXPECT_EQ(r.out, kVersion) << c.value;
      EXPECT_EQ(r.err, "") << c.value;
    } else {
      EXPECT_EQ(r.status, 1) << c.value;
      EXPECT_EQ(r.out, "") << c.value;
      EXPECT_EQ(r.err, UsageText() + "<ts> Missing required parameters.\n") << c.value;
    }
  }
}

TEST_F(Startup, ParseFailuresPrintMessageThenUsageAndExitTwo) {
  struct Case {
    // In the -F case the value is a quote, an x, a backslash and a tab. The message shows it
    // quoted, with those three special characters escaped.
    std::vector<std::string> args;
    // The first line of standard error, without its newline. An unknown option is named with one
    // dash however it was typed, so "--check" is reported as "-check", but a syntax error repeats
    // the whole argument, as in "---C".
    std::string message;
  } cases[] = {
      {{"-c", "a.audit"}, "flag provided but not defined: -c"},
      {{"--check"}, "flag provided but not defined: -check"},
      {{"-k"}, "flag needs an argument: -k"},
      {{"-C", "-o"}, "flag needs an argument: -o"},
      {{"-C=maybe"}, "invalid boolean value \"maybe\" for -C: parse error"},
      {{"-1=yes"}, "invalid boolean value \"yes\" for -1: parse error"},
      {{"-F=\"x\\\t"}, "invalid boolean value \"\\\"x\\\\\\t\" for -F: parse error"},
      {{"---C"}, "bad flag syntax: ---C"},
      {{"-=C"}, "bad flag syntax: -=C"},
      {{"--=x"}, "bad flag syntax: --=x"},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    // Neither the message nor the usage is stamped here, unlike the fatal lines of runs that got
    // through parsing.
    EXPECT_EQ(r.err, c.message + "\n" + UsageText());
  }
}

TEST_F(Startup, MissingDefaultKeysAreReportedByTheirDefaultNames) {
  // The scratch directory is empty, so the message reveals which name was tried. The file a.audit
  // is missing as well, but the key is loaded first.
  Result r = run({"a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Invalid private key: open private.key: no such file or directory\n");

  r = run({"-C", "a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Invalid public key: open public.key: no such file or directory\n");

  // An empty -k value falls back to the default as well.
  r = run({"-k=", "-C", "a.audit"});
  EXPECT_EQ(r.err, "<ts> Invalid public key: open public.key: no such file or directory\n");
}

TEST_F(Startup, OptionsEndAtTheFirstFileArgument) {
  // "-C" after a file is a file: signing mode, so the private key is loaded.
  Result r = run({"a.audit", "-C"});
  EXPECT_EQ(r.err, "<ts> Invalid private key: open private.key: no such file or directory\n");

  // A text option takes the next argument whatever it is.
  r = run({"-k", "-C", "a.audit"});
  // Since -C was used up as the key's name, the run stays in signing mode and complains about a
  // private key.
  EXPECT_EQ(r.err, "<ts> Invalid private key: open -C: no such file or directory\n");

  // "-C false" sets -C and takes "false" as the first file.
  r = run({"-k", kPublic, "-C", "false"});
  // The public key loads, so the run gets as far as its files, and the error shows "false" being
  // treated as one.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Unabled to find files: stat false: no such file or directory\n");

  // The last value of an option counts.
  r = run({"-k", "nothere", "-k", kPublic, "-C", "gone.audit"});
  // Had the first -k counted, the error would have been about opening "nothere".
  EXPECT_EQ(r.err, "<ts> Unabled to find files: stat gone.audit: no such file or directory\n");
}

TEST_F(Startup, DoubleDashAllowsFileNamesBeginningWithDash) {
  // The "--" is dropped and ends the options, so "-x.audit" is taken as a file and not as an
  // unknown option.
  Result r = run({"-C", "-k", kPublic, "--", "-x.audit"});
  EXPECT_EQ(r.err, "<ts> Unabled to find files: stat -x.audit: no such file or directory\n");
  // A lone "-" is itself a file and ends the options. The "-C" after it is a second file, never
  // reported because the walk stops at the first failure.
  r = run({"-C", "-k", kPublic, "-", "-C"});
  EXPECT_EQ(r.err, "<ts> Unabled to find files: stat -: no such file or directory\n");
}

TEST_F(Startup, KeyFailureIsReportedBeforeMissingFiles) {
  // The file exists and can be read, so what fails is the decoding. With missing.audit absent too,
  // the order of the steps alone decides which error appears.
  WriteFileText(path("junk.pem"), "not a key\n");
  Result r = run({"-k", path("junk.pem"), "missing.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Invalid private key: failed to decode private key\n");
  r = run({"-C", "-k", path("junk.pem"), "missing.audit"});
  EXPECT_EQ(r.err, "<ts> Invalid public key: failed to decode public key\n");
}

// Key and passphrase files are read within bounds, so /dev/zero ends
// start-up at once: as a key file it is too large, as a passphrase file it
// is no passphrase file, and its name is then the (wrong) passphrase.
TEST_F(Startup, EndlessKeyAndPassphraseFilesEndPromptly) {
  Result r = run({"-k", "/dev/zero", "a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Invalid private key: read /dev/zero: file too large\n");
  r = run({"-C", "-k", "/dev/zero", "a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Invalid public key: read /dev/zero: file too large\n");
  // An encrypted key is needed here, because the outcome of the passphrase shows only when the key
  // is decrypted.
  r = run({"-k", kKeys + "/private-aes-128-cbc.pem", "-p", "/dev/zero", "a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "<ts> Invalid private key: failed to decrypt private key: decryption password "
            "incorrect\n");
}

TEST_F(Startup, OutputDirectoryThatIsAFileIsRefused) {
  WriteFileText(path("out.txt"), "x");
  // The message repeats the path as given, with its "./". The missing a.audit goes unmentioned
  // because the output directory is settled first.
  Result r = run({"-k", kPrivate, "-o", "./out.txt", "a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Invalid output directory: output is not a directory: ./out.txt\n");
}

TEST_F(Startup, MissingNestedOutputDirectoryIsCreatedEvenIfGatheringFails) {
  // All three levels are missing and get created before missing.audit is looked up, so the
  // directory remains although the run fails.
  Result r = run({"-k", kPrivate, "-o", "a/b/c", "missing.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Unabled to find files: stat missing.audit: no such file or directory\n");
  struct stat st;
  // An ASSERT, because st holds nothing usable if the call fails.
  ASSERT_EQ(stat(path("a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask 07777 drops the file type and keeps the permission bits. The tool inherits the test's
  // umask, so 022 leaves 0755 and 077 would leave 0700.
  EXPECT_EQ(
      st.st_mode & 07777, 0755u & ~[] {
        // The umask can be read only by setting a new one, so it is set to 0 and put back at once.
        mode_t m = umask(0);
        umask(m);
        return m;
      }());
}

TEST_F(Startup, OutputDirectoryUnderAFileCannotBeCreated) {
  WriteFileText(path("plain"), "x");
  // The error names "plain", the level that is in the way, and not the full path that was asked
  // for.
  Result r = run({"-k", kPrivate, "-o", "plain/sub", "a.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "<ts> Invalid output directory: error creating dir: mkdir plain: not a directory\n");
}

TEST_F(Startup, OutputDirectoryCreationReportsTheSystemsReason) {
  // A link's target is resolved from the link's own directory, and "missing" is never created
  // there, so following this link finds nothing.
  ASSERT_EQ(symlink("missing", path("dangling").c_str()), 0);
  // This link points to itself, so following it can never end at a file or directory.
  ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
  WriteFileText(path("plain"), "x");
  ASSERT_EQ(symlink("plain", path("to-plain").c_str()), 0);
  struct Case {
    const char* name;
    std::string dir;
    std::string message;
  } cases[] = {
      {"dangling link", "dangling", "error creating dir: mkdir dangling: file exists"},
      {"dangling link as a parent", "dangling/sub",
       "error creating dir: mkdir dangling: file exists"},
      {"link loop", "loop/sub", "error creating dir: mkdir loop: file exists"},
      {"a file in the way", "to-plain", "output is not a directory: to-plain"},
      // The status of "plain/" fails, so the directory is made, and its
      // making says why it cannot be.
      {"a file with a final slash", "plain/", "error creating dir: mkdir plain: file exists"},
      {"a link to a file, with a final slash", "to-plain/",
       "error creating dir: mkdir to-plain: file exists"},
      {"a parent that is a file", "plain/sub/deeper",
       "error creating dir: mkdir plain: not a directory"},
  };
  for (const Case& c : cases) {
    // Looking up "dangling" follows the link and finds nothing, so creation is tried. There mkdir
    // does not follow a final link and meets the link itself, hence "file exists". Looking up
    // "to-plain" does reach a file, so that case is refused without a mkdir.
    Result r = run({"-k", kPrivate, "-o", c.dir, "a.audit"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "<ts> Invalid output directory: " + c.message + "\n") << c.name;
  }
  EXPECT_FALSE(Exists(path("missing"))) << "nothing is created through a dangling link";
}

TEST_F(Startup, OutputDirectoryUnderAnUnwritableParent) {
  // Root writes into any directory whatever its mode; the tool then runs as
  // nobody, for whom the scratch directory must be open.
  const bool asNobody = geteuid() == 0;
  if (asNobody && !CanRunAsNobody()) GTEST_SKIP() << "running as root without a user nobody";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // Without write permission the tool can enter "locked" but add nothing to it. The error
  // therefore names "locked/out", the first level to be made, and not "deeper".
  ASSERT_EQ(mkdir(path("locked").c_str(), 0555), 0);
  Launch launch;
  launch.dir = dir_;
  launch.args = {"-k", kPrivate, "-o", "locked/out/deeper", "a.audit"};
  // False for an ordinary user, whom the directory's mode already binds.
  launch.asNobody = asNobody;
  Result r = RunTool(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "<ts> Invalid output directory: error creating dir: mkdir locked/out: permission "
            "denied\n");
}

TEST_F(Startup, CheckingModeNeverLooksAtTheOutputDirectory) {
  // The status 1 comes from missing.audit. With -o in signing mode such a run would still leave a
  // directory behind, as the nested case above shows.
  Result r = run({"-C", "-k", kPublic, "-o", "never", "missing.audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Exists(path("never")));
}

TEST_F(Startup, NothingToProcess) {
  ASSERT_EQ(mkdir(path("empty1").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("empty2").c_str(), 0755), 0);
  // Empty directories are valid arguments and gathering them succeeds. The empty list that results
  // has its own fatal line, without the usage that a run with no arguments prints.
  Result r = run({"-C", "-k", kPublic, "empty1", "empty2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> No files to process.\n");
}

TEST_F(Startup, NamedPipeIsAnUnknownItem) {
  // Nothing ever writes to this pipe, so a tool that opened it for reading would wait. It has to
  // be turned down by its type.
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
  Result r = run({"-C", "-k", kPublic, "pipe"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "<ts> Unabled to find files: unknown item: pipe\n");
}

}  // namespace
}  // namespace testing_cli

namespace testing_cli {
namespace {

// While the tool waits on a passphrase file that is a FIFO, its argument
// vector as other users see it no longer shows the -p value.
TEST(Passphrase, ValueIsBlankedInTheArgumentVector) {
  // There is no fixture and so no TearDown: the early exits after the run and the last line remove
  // the directory themselves.
  std::string dir = MakeTempDir("sealwright-test");
  std::string fifo = dir + "/phrase";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string key = kKeys + "/private-aes-128-cbc.pem";
  // A real input file, so the run can finish signing and leave a.audit.signed as proof that the
  // passphrase worked.
  WriteFileText(dir + "/a.audit", "<item>\n</item>\n");

  Launch launch;
  launch.dir = dir;
  // The empty "--p=" has nothing to blank and must stay as it is. The later -p is the one that
  // counts, and its value is the one to be hidden.
  launch.args = {"-k", key, "--p=", "-p", fifo, "a.audit"};
  launch.argv0 = "sealwright";
  std::string cmdline;
  launch.whileRunning = [&](pid_t pid) {
    // Opening the FIFO for writing waits until the tool opens it for
    // reading, which it does after parsing the arguments.
    int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // Read before the phrase is written: the tool is still waiting for it, so it cannot exit and
    // take its /proc entry away.
    cmdline = ReadFileText("/proc/" + std::to_string(pid) + "/cmdline");
    // The 23 bytes are the phrase's 22 characters and the newline, without the literal's
    // terminating null.
    ASSERT_NE(write(writer, "sw-fixture-pass-Zq7xK2\n", 23), -1);
    // Closing the only writer gives the tool end of file, so it does not wait for more.
    close(writer);
  };
  const Result r = RunTool(launch);
  // A failed ASSERT inside the callback leaves only the callback, so the test has to stop here
  // itself.
  if (HasFatalFailure()) {
    RemoveTree(dir);
    return;
  }

  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Exists(dir + "/a.audit.signed")) << "the key loaded with the FIFO's passphrase";
  // This comes after the signing checks, so they count even without /proc. GTEST_SKIP returns, so
  // the directory goes first.
  if (cmdline.empty()) {
    RemoveTree(dir);
    GTEST_SKIP() << "no /proc here to read the argument vector from";
  }
  // One star for each byte, so the argument keeps its length: a 30-byte path becomes 30 stars.
  std::string blanked(fifo.size(), '*');
  // Arguments in cmdline are each ended by a null byte. The explicit lengths keep those nulls,
  // where a plain literal would stop at the first: "sealwright", null, "-k", null makes 10 + 1 + 2
  // + 1 = 14.
  EXPECT_EQ(cmdline, std::string("sealwright\0-k\0", 14) + key + std::string("\0--p=\0-p\0", 9) +
                         blanked + std::string("\0a.audit\0", 9));
  RemoveTree(dir);
}

}  // namespace
}  // namespace testing_cli
