// sealwright-manifest through its real binary: the manifest it writes, to
// a file or to standard output, checked by openssl and sha256sum without
// this tool; what it refuses, with the exact message and status, and that
// nothing is written then.
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/scratch.h"
#include "support/tool.h"

namespace {

using testing_support::Exists;
using testing_support::KeyFixture;
using testing_support::kPassphrase;
using testing_support::Launch;
using testing_support::Program;
using testing_support::ReadFileText;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::WriteFileText;

const std::string kPrivate = KeyFixture("private.pem");
const std::string kPublic = KeyFixture("public.pem");
// The id expected on the manifest's "key" line, both for private.pem and for the encrypted key in
// EncryptedKeyWithAPassphrase, so the two fixtures have to yield the same id.
const std::string& kPublicId = testing_support::kFixtureKeyId;
// Ends the errors about the arguments themselves. A bad SOURCE_DATE_EPOCH and an output inside the
// tree also exit with 2, but their messages come without this line.
const std::string kTry = "Try 'sealwright-manifest --help' for more information.\n";
// SHA-256 of "abc".
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Gives a test a scratch directory holding an empty "rel", the tree to be listed. The tool and the
// shell commands run with that directory as their working directory, so they are given short names
// such as "m" and "rel", while the test reaches the same files through at().
class MakeManifest : public testing_support::ScratchTest {
 protected:
  MakeManifest() : ScratchTest("sealwright-manifest") {}
  void SetUp() override {
    // An override replaces the base's SetUp, so it has to be called by hand, and before "rel" is
    // made inside the scratch directory.
    ScratchTest::SetUp();
    mkdir("rel");
  }

  std::string at(const std::string& name) const { return path(name); }
  // A failed ASSERT here leaves this helper but not the test that called it, which runs on without
  // the directory. The "::" is needed because plain mkdir names this member.
  void mkdir(const std::string& name) { ASSERT_EQ(::mkdir(at(name).c_str(), 0755), 0); }

  // The default names SOURCE_DATE_EPOCH without "=", which stands for the variable being absent,
  // so that a value set around the test run does not reach the sequence number. A list passed by
  // the caller replaces the default and is not added to it.
  Result make(std::vector<std::string> args, std::vector<std::string> env = {"SOURCE_DATE_EPOCH"}) {
    Launch launch = launchHere(std::move(args), Program::Manifest);
    launch.env = std::move(env);
    return RunTool(launch);
  }

  // The status of a shell command run in the scratch directory.
  int shell(const std::string& command) {
    // The quotes let the scratch path hold spaces, though not a single quote, and "&&" keeps the
    // command from running elsewhere when cd fails.
    int status = std::system(("cd '" + dir_ + "' && " + command).c_str());
    // std::system gives a wait status, not an exit code: an exit with 1 has to be unpacked by
    // WEXITSTATUS. A shell ended by a signal has no exit code and becomes -1, which cannot pass
    // for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(MakeManifest, WritesTheSignedDigestsOfEveryFile) {
  mkdir("rel/unix");
  // The three files share one content and so one digest, which leaves names and order to tell the
  // lines apart. One name has a space and parentheses, to show that the "SHA256 (name) = " form
  // bears them.
  WriteFileText(at("rel/b.audit"), "abc");
  WriteFileText(at("rel/unix/a.audit"), "abc");
  WriteFileText(at("rel/a b(1).audit"), "abc");
  // A fixed SOURCE_DATE_EPOCH makes the sequence line known in advance, so the whole body can be
  // compared as one string.
  Result r = make({"-k", kPrivate, "--name", "policies", "-o", "m", "rel"},
                  {"SOURCE_DATE_EPOCH=1700000000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  const std::string text = ReadFileText(at("m"));
  // The first line feed parts the manifest in two: the signature line before it, and after it the
  // text that is signed.
  const size_t lf = text.find('\n');
  ASSERT_NE(lf, std::string::npos);
  // 18 is the length of the marker with its closing space, so the hex digits of the signature
  // start at offset 18.
  EXPECT_EQ(text.substr(0, 18), "#TRUST-RSA-SHA512 ");
  // A 2048-bit key's signature: 256 bytes.
  EXPECT_EQ(lf, 18u + 512u);
  // The directory "rel" is not part of the listed names: they are relative to it, in byte order,
  // with "a b(1).audit" before "b.audit" before "unix/a.audit".
  EXPECT_EQ(text.substr(lf + 1),
            "sealwright-manifest 1\n"
            "name policies\n"
            "sequence 1700000000\n"
            "key " +
                kPublicId +
                "\n"
                "SHA256 (a b(1).audit) = " +
                kAbc +
                "\n"
                "SHA256 (b.audit) = " +
                kAbc +
                "\n"
                "SHA256 (unix/a.audit) = " +
                kAbc + "\n");

  // Checked without this tool: the signature by openssl, which makes the
  // same one (PKCS#1 v1.5 signatures are deterministic), the digests by
  // sha256sum, which warns about the other lines and passes.
  // The signature's bytes and the signed text, as the README's recipe cuts
  // them out with sed and xxd.
  std::string sig;
  // Takes two hex digits a step, from offset 18 up to the line feed. With lf at 530 the last pair
  // starts at 528, which makes (528 - 18) / 2 + 1 = 256 bytes. The test on i + 1 keeps the line
  // feed out of a pair.
  for (size_t i = 18; i + 1 < lf; i += 2) {
    sig += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  }
  WriteFileText(at("sig"), sig);
  // The body starts just after the first line feed and keeps its own last one. A byte more or less
  // here and the signature would not verify.
  WriteFileText(at("body"), text.substr(lf + 1));
  EXPECT_EQ(shell("openssl dgst -sha512 -verify '" + kPublic + "' -signature sig body >/dev/null"),
            0);
  EXPECT_EQ(
      shell("openssl dgst -sha512 -sign '" + kPrivate + "' -out theirs body && cmp -s sig theirs"),
      0);
  // Run from inside "rel" because the listed names are relative to it, which is why the manifest
  // is reached as ../m.
  EXPECT_EQ(shell("cd rel && sha256sum -c ../m >/dev/null 2>&1"), 0);
  // Same length, one letter changed: the digest in the manifest must no longer match.
  WriteFileText(at("rel/b.audit"), "abd");
  EXPECT_NE(shell("cd rel && sha256sum -c ../m >/dev/null 2>&1"), 0);
  // The old body is read in full before WriteFileText is entered, so the file can be its own
  // source. The added line is well formed, and it is the signature alone that must expose it.
  WriteFileText(at("body"), ReadFileText(at("body")) + "SHA256 (c) = " + kAbc + "\n");
  EXPECT_NE(
      shell("openssl dgst -sha512 -verify '" + kPublic + "' -signature sig body >/dev/null 2>&1"),
      0);
}

TEST_F(MakeManifest, StandardOutputAndTheSequenceNumber) {
  WriteFileText(at("rel/a"), "abc");
  // This run and the next ask for the same manifest in different spellings: "--name=n" or "--name
  // n", "-k" or "--key", the directory last or first. Key, name, sequence and tree agree and the
  // signature is deterministic, so the outputs must be equal byte for byte.
  Result toFile = make({"-k", kPrivate, "--name=n", "--sequence", "7", "--output=m", "rel"});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  Result toOut = make({"rel", "--name", "n", "--sequence=7", "--key", kPrivate});
  ASSERT_EQ(toOut.status, 0) << toOut.err;
  EXPECT_EQ(toOut.out, ReadFileText(at("m")));
  // The line feeds on both sides make 7 the whole value; 17 or 70 would not match.
  EXPECT_NE(toOut.out.find("\nsequence 7\n"), std::string::npos);

  // --sequence over SOURCE_DATE_EPOCH over the clock; an empty one is unset.
  Result given = make({"-k", kPrivate, "--name", "n", "--sequence", "9223372036854775807", "rel"},
                      {"SOURCE_DATE_EPOCH=5"});
  // This is 2^63 - 1, the largest number accepted. UsageErrors has the next one up refused.
  EXPECT_NE(given.out.find("\nsequence 9223372036854775807\n"), std::string::npos) << given.err;
  // Zero is the lowest valid value and must not be taken for an unset variable.
  Result epoch = make({"-k", kPrivate, "--name", "n", "rel"}, {"SOURCE_DATE_EPOCH=0"});
  EXPECT_NE(epoch.out.find("\nsequence 0\n"), std::string::npos) << epoch.err;
  for (const std::string& env :
       {std::string("SOURCE_DATE_EPOCH"), std::string("SOURCE_DATE_EPOCH=")}) {
    // The clock is read before and after the run, and the sequence must lie between the two
    // readings, both included, so a second that ticks over during the run does no harm.
    const auto before = static_cast<long long>(std::time(nullptr));
    Result now = make({"-k", kPrivate, "--name", "n", "rel"}, {env});
    const auto after = static_cast<long long>(std::time(nullptr));
    // This local hides the member at() for the rest of the loop body.
    size_t at = now.out.find("\nsequence ");
    ASSERT_NE(at, std::string::npos) << now.err;
    // 10 is the length of "\nsequence ", so parsing starts at the first digit and stops at the
    // line feed. The ASSERT above must come first, as npos is no offset to add to.
    long long sequence = std::atoll(now.out.c_str() + at + 10);
    EXPECT_GE(sequence, before) << env;
    EXPECT_LE(sequence, after) << env;
  }
}

TEST_F(MakeManifest, KeepsWhatThePatternsKeep) {
  mkdir("rel/docs");
  WriteFileText(at("rel/a.audit"), "abc");
  WriteFileText(at("rel/README.md"), "");
  WriteFileText(at("rel/docs/notes.md"), "");
  WriteFileText(at("rel/.gitkeep"), "");
  // A link the patterns leave out is not refused either.
  ASSERT_EQ(::symlink("a.audit", at("rel/latest.md").c_str()), 0);
  Result r =
      make({"-k", kPrivate, "--name", "n", "--exclude", "*.md", "--exclude=.gitkeep", "rel"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nSHA256 (a.audit) = " + kAbc + "\n"), std::string::npos);
  EXPECT_EQ(r.out.find(".md)"), std::string::npos);
  EXPECT_EQ(r.out.find("gitkeep"), std::string::npos);
  Result only = make({"-k", kPrivate, "--name", "n", "--include", "docs/*", "rel"});
  ASSERT_EQ(only.status, 0) << only.err;
  EXPECT_NE(only.out.find("(docs/notes.md)"), std::string::npos);
  EXPECT_EQ(only.out.find("(a.audit)"), std::string::npos);
}

// A release is regular files: anything else under the tree ends the run
// with its name, and nothing is written, not even over an old manifest.
TEST_F(MakeManifest, RefusesWhatIsNoRegularFile) {
  mkdir("rel/sub");
  WriteFileText(at("rel/a.audit"), "abc");
  WriteFileText(at("outside.audit"), "secret");
  WriteFileText(at("m"), "old manifest\n");
  struct Case {
    const char* name;
    std::string entry;
    // Returns 0 on success, like the system calls most cases wrap.
    std::function<int(const std::string&)> makeIt;
    std::string message;
  } cases[] = {
      {"a link to a file outside", "rel/sub/policy.audit",
       [&](const std::string& p) { return ::symlink("../../outside.audit", p.c_str()); },
       "rel/sub/policy.audit: symbolic link, not a regular file"},
      {"a link to a directory", "rel/tree",
       [&](const std::string& p) { return ::symlink("sub", p.c_str()); },
       "rel/tree: symbolic link, not a regular file"},
      {"a dangling link", "rel/gone",
       [&](const std::string& p) { return ::symlink("none", p.c_str()); },
       "rel/gone: symbolic link, not a regular file"},
      {"a FIFO", "rel/fifo", [&](const std::string& p) { return ::mkfifo(p.c_str(), 0644); },
       "rel/fifo: FIFO, not a regular file"},
      {"a line feed in a name", "rel/a\nb",
       [&](const std::string& p) {
         WriteFileText(p, "");
         return 0;
       },
       "rel/a\\nb: CR or LF in the name"},
  };
  // A case makes its entry, runs the tool once to a file and once to standard output, then removes
  // the entry, so that the next case meets no offender but its own.
  for (const Case& c : cases) {
    ASSERT_EQ(c.makeIt(at(c.entry)), 0) << c.name;
    Result r = make({"-k", kPrivate, "--name", "n", "-o", "m", "rel"});
    EXPECT_EQ(r.status, 1) << c.name;
    // The line feed in the last case is printed as a backslash and an "n", which keeps the message
    // on one line.
    EXPECT_EQ(r.err, "sealwright-manifest: " + c.message + "\n") << c.name;
    EXPECT_EQ(ReadFileText(at("m")), "old manifest\n") << c.name;
    Result out = make({"-k", kPrivate, "--name", "n", "rel"});
    EXPECT_EQ(out.status, 1) << c.name;
    EXPECT_EQ(out.out, "") << c.name;
    // unlink removes a link itself and not its target, so "rel/sub" and the outside file remain.
    ASSERT_EQ(::unlink(at(c.entry).c_str()), 0);
  }
  // Making a device node takes privileges, so this part is run as root or left out.
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(at("rel/sub/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    Result r = make({"-k", kPrivate, "--name", "n", "-o", "m", "rel"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sealwright-manifest: rel/sub/null: device, not a regular file\n");
    ASSERT_EQ(::unlink(at("rel/sub/null").c_str()), 0);
  }
  // The same command passes once the entries are gone, which shows that they caused the refusals.
  // The empty directory "rel/sub" that remains is no reason to refuse.
  Result r = make({"-k", kPrivate, "--name", "n", "-o", "m", "rel"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// A manifest written into the tree it lists could never pass the gate: it
// cannot hold its own digest. Such a run is refused before the walk, by
// whatever path the manifest's name reaches the tree, unless the patterns
// leave the manifest out.
TEST_F(MakeManifest, RefusesToListItself) {
  mkdir("rel/sub");
  WriteFileText(at("rel/a.audit"), "abc");
  // A relative target is resolved from the link's own directory, so "alias/m" and "rel/m" are the
  // same file.
  ASSERT_EQ(::symlink("rel", at("alias").c_str()), 0);
  const std::string tail =
      ", where the manifest would list itself: write it elsewhere, or leave it out with "
      "--exclude here and at the gate\n";
  struct Case {
    const char* name;
    std::string output;
    std::string tree;
  } cases[] = {
      {"in the tree", "rel/m", "rel"},
      {"below a directory of it", "rel/sub/m", "rel"},
      {"through '..'", "rel/sub/../m", "rel"},
      {"through a link to the tree", "alias/m", "rel"},
      {"the tree through a link", "rel/m", "alias"},
  };
  for (const Case& c : cases) {
    Result r = make({"-k", kPrivate, "--name", "n", "-o", c.output, c.tree});
    EXPECT_EQ(r.status, 2) << c.name;
    // The message repeats both paths as they were typed: the fourth case says "alias/m is under
    // rel", although the link had to be resolved to find that out.
    EXPECT_EQ(r.err, "sealwright-manifest: " + c.output + " is under " + c.tree + tail) << c.name;
    EXPECT_FALSE(Exists(at(c.output))) << c.name;
  }
  // One left there by an earlier run stays as it was.
  WriteFileText(at("rel/m"), "old manifest\n");
  // Status 2, as for a usage error; the entries refused during the walk in
  // RefusesWhatIsNoRegularFile give 1.
  EXPECT_EQ(make({"-k", kPrivate, "--name", "n", "-o", "rel/m", "rel"}).status, 2);
  EXPECT_EQ(ReadFileText(at("rel/m")), "old manifest\n");

  // Left out by the patterns, it is written there, listing the rest; a
  // name beside the tree that merely begins as it does is not in it.
  Result kept = make({"-k", kPrivate, "--name", "n", "--exclude", "m", "-o", "rel/m", "rel"});
  // The old manifest from the step above is still at rel/m, so this run also shows that an
  // excluded output may be replaced.
  ASSERT_EQ(kept.status, 0) << kept.err;
  const std::string listed = ReadFileText(at("rel/m"));
  EXPECT_NE(listed.find("\nSHA256 (a.audit) = " + kAbc + "\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("(m)"), std::string::npos) << listed;
  Result beside = make({"-k", kPrivate, "--name", "n", "-o", "rel.m", "rel"});
  EXPECT_EQ(beside.status, 0) << beside.err;
}

TEST_F(MakeManifest, UsageErrors) {
  WriteFileText(at("rel/a"), "abc");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;
  } cases[] = {
      {{"--bogus", "rel"}, {}, "unknown option '--bogus'\n" + kTry},
      {{"-z", "rel"}, {}, "unknown option '-z'\n" + kTry},
      {{"--help=yes"}, {}, "option '--help' takes no value\n" + kTry},
      {{"rel", "-k"}, {}, "option '-k' needs a value\n" + kTry},
      {{"rel", "--name"}, {}, "option '--name' needs a value\n" + kTry},
      {{"--name", "n", "rel"}, {}, "no key given (-k KEY)\n" + kTry},
      {{"-k", kPrivate, "rel"}, {}, "no name given (--name NAME)\n" + kTry},
      {{"-k", kPrivate, "--name", "n"}, {}, "no directory given\n" + kTry},
      {{"-k", kPrivate, "--name", "n", "rel", "rel"}, {}, "one directory only, not 2\n" + kTry},
      {{"-k", kPrivate, "--name", "a/b", "rel"},
       {},
       "--name must be 1 to 64 characters from A-Za-z0-9._-, not 'a/b'\n" + kTry},
      {{"-k", kPrivate, "--name", std::string(65, 'n'), "rel"},
       {},
       "--name must be 1 to 64 characters from A-Za-z0-9._-, not '" + std::string(65, 'n') + "'\n" +
           kTry},
      {{"-k", kPrivate, "--name", "a\x1b[2J", "rel"},
       {},
       "--name must be 1 to 64 characters from A-Za-z0-9._-, not 'a\\x1b[2J'\n" + kTry},
      {{"-k", kPrivate, "--name", "n", "--sequence", "9223372036854775808", "rel"},
       {},
       "--sequence must be a decimal integer from 0 to 9223372036854775807, not "
       "'9223372036854775808'\n" +
           kTry},
      {{"-k", kPrivate, "--name", "n", "--sequence=-1", "rel"},
       {},
       "--sequence must be a decimal integer from 0 to 9223372036854775807, not '-1'\n" + kTry},
      {{"-k", kPrivate, "--name", "n", "rel"},
       {"SOURCE_DATE_EPOCH=yesterday"},
       "SOURCE_DATE_EPOCH must be a decimal integer from 0 to 9223372036854775807, not "
       "'yesterday'\n"},
  };
  for (const Case& c : cases) {
    // "-o m" goes in front because two cases end in an option that lacks its value: with the pair
    // behind it, "-k" would take "-o" as its key. It also gives the runs a file whose absence can
    // be checked below.
    std::vector<std::string> args = {"-o", "m"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // An empty env in a case stands for make's default, which has to be spelled out here: passing
    // the empty list on would not ask for SOURCE_DATE_EPOCH to be absent.
    Result r = make(args, c.env.empty() ? std::vector<std::string>{"SOURCE_DATE_EPOCH"} : c.env);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, "sealwright-manifest: " + c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(at("m"))) << c.err;
  }
  // Neither --help nor --version needs a key, a name or a directory.
  Result help = make({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 50), "Usage: sealwright-manifest -k KEY --name NAME [opt");
  Result version = make({"--version"});
  EXPECT_EQ(version.status, 0);
  // Compares the program's name and the space after it, 20 characters, and leaves the version
  // itself open.
  EXPECT_EQ(version.out.substr(0, 20), "sealwright-manifest ");
}

TEST_F(MakeManifest, RunFailures) {
  WriteFileText(at("rel/a"), "abc");
  mkdir("empty");
  // Here err is the start of the message, not all of it, so wording that follows "invalid private
  // key: " may vary. The last case leaves it empty and checks the program's name alone.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-k", at("none.pem"), "--name", "n", "rel"}, "invalid private key: "},
      {{"-k", kPublic, "--name", "n", "rel"}, "invalid private key: "},
      // Too short for a SHA-512 DigestInfo.
      {{"-k", KeyFixture("private-384.pem"), "--name", "n", "rel"},
       "failed to sign: message too long for RSA key size\n"},
      {{"-k", kPrivate, "--name", "n", "empty"}, "no files under empty\n"},
      {{"-k", kPrivate, "--name", "n", "none"}, "open none: no such file or directory\n"},
      {{"-k", kPrivate, "--name", "n", "-o", "no/such/m", "rel"}, ""},
  };
  for (const Case& c : cases) {
    // These failures come after the arguments were accepted, hence status 1. Most cases name no
    // output file, so a partial manifest would show up in r.out.
    Result r = make(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "");
    const std::string prefix = "sealwright-manifest: " + c.err;
    EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << r.err;
  }
}

TEST_F(MakeManifest, EncryptedKeyWithAPassphrase) {
  WriteFileText(at("rel/a"), "abc");
  Result r =
      make({"-k", KeyFixture("private-aes-256-cbc.pem"), "-p", kPassphrase, "--name", "n", "rel"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nkey " + kPublicId + "\n"), std::string::npos);
  Result wrong =
      make({"-k", KeyFixture("private-aes-256-cbc.pem"), "-p", "wrong", "--name", "n", "rel"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err.find(testing_support::kSecretMark), std::string::npos);
  // Arguments can be read by other processes while a program runs, so the passphrase must be gone
  // from the command line by the time the tool exits. Seeing that takes a traced run; where
  // tracing is not available the checks above stand alone.
  if (testing_support::TracingAvailable()) {
    Launch launch = launchHere({"-k", KeyFixture("private-aes-256-cbc.pem"),
                                "--passphrase=" + kPassphrase, "--name", "n", "-o", "m", "rel"},
                               Program::Manifest);
    // The handler has nothing to do: the run is traced for the sake of commandLineAtExit.
    launch.onCall = [](const testing_support::Call&) {};
    Result traced = RunTool(launch);
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_EQ(traced.commandLineAtExit.find(testing_support::kSecretMark), std::string::npos)
        << traced.commandLineAtExit;
  }
}

// What the listing said of a name is checked again on what was opened: a
// file swapped, between the two, for a link out of the tree or a FIFO is
// refused, never read through or waited on.
TEST_F(MakeManifest, RefusesAFileSwappedAfterItWasLookedAt) {
  if (!testing_support::TracingAvailable()) GTEST_SKIP() << "needs tracing";
  // The target has to exist, or opening the swapped-in link would fail for being dangling and
  // prove nothing about links being followed.
  WriteFileText(at("outside.audit"), "secret");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> swap;
    std::string message;
  } cases[] = {
      {"a link out of the tree",
       [](const std::string& p) {
         ::unlink(p.c_str());
         ::symlink("../outside.audit", p.c_str());
       },
       "rel/a.audit: symbolic link, not a regular file"},
      {"a FIFO",
       [](const std::string& p) {
         ::unlink(p.c_str());
         ::mkfifo(p.c_str(), 0644);
       },
       "rel/a.audit: FIFO, not a regular file"},
  };
  for (const Case& c : cases) {
    ::unlink(at("rel/a.audit").c_str());
    // The unlink must come first: the link left by the first case is still at this path, and
    // writing through it would overwrite outside.audit.
    WriteFileText(at("rel/a.audit"), "abc");
    Launch launch =
        launchHere({"-k", kPrivate, "--name", "n", "-o", "m", "rel"}, Program::Manifest);
    int swapped = 0;
    launch.onCall = [&](const testing_support::Call& call) {
      // Lets other calls pass, such as the opening of the key. The path is compared as the tool
      // gave it, relative to the scratch directory, and at() below turns it into one that is right
      // from the test's own directory.
      if (call.kind != testing_support::Call::OpenForReading || call.path != "rel/a.audit") return;
      ++swapped;
      c.swap(at(call.path));
    };
    Result r = RunTool(launch);
    // Exactly one swap shows that the listing had accepted the file and the refusal came at the
    // open. With 0 the case would have tested nothing, and 2 would mean the path was opened again.
    EXPECT_EQ(swapped, 1) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "sealwright-manifest: " + c.message + "\n") << c.name;
    EXPECT_FALSE(Exists(at("m"))) << c.name;
  }
}

}  // namespace
