// The processing run through the real binary: both modes over small
// batches, output naming, per-file lines and summaries.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/sample_audit.h"
#include "support/summary.h"
#include "support/tool.h"

namespace testing_cli {
namespace {

using testing_support::Exists;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RemoveTree;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::WriteFileText;

const std::string kKeys = std::string(SEALWRIGHT_TEST_DATA) + "/keys";
const std::string kPrivate = kKeys + "/private.pem";
const std::string kPublic = kKeys + "/public.pem";

const std::string& kAudit = testing_support::kSampleAudit;

// The lines of text before the content, each without its line feed.
std::vector<std::string> leadingLines(const std::string& text, size_t n) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // The result is shorter than n when the text runs out, so a caller must be sure of the count
  // before it indexes the lines.
  while (lines.size() < n && pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a line feed still counts and runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// An empty string passes too, so the length has to be checked apart from this.
bool isLowerHex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Each test works in a fresh directory that is removed afterwards. The tool gets that directory
// with its arguments, so the tests pass names relative to it and expect them back in that form in
// the log lines.
class Run : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir("sealwright-test"); }
  void TearDown() override { RemoveTree(dir_); }

  Result sign(std::vector<std::string> args) {
    // The key goes in front because flag parsing stops at the first positional: added after the
    // file names it would be read as more files. A test's own flags have to come before its files
    // for the same reason.
    args.insert(args.begin(), {"-k", kPrivate});
    return RunTool(dir_, args);
  }
  Result check(std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", "-k", kPublic});
    return RunTool(dir_, args);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& data) { WriteFileText(path(name), data); }
  std::string read(const std::string& name) const { return ReadFileText(path(name)); }
  void mkdirs(const std::string& name) {
    // The name passes through a shell in single quotes, so it may hold spaces or line feeds but no
    // single quote. A failed ASSERT here returns from mkdirs only; the calling test runs on.
    ASSERT_EQ(std::system(("mkdir -p '" + path(name) + "'").c_str()), 0);
  }

  std::string dir_;
};

TEST_F(Run, SignsBesideTheOriginalThenChecksValid) {
  write("a.audit", kAudit);
  mkdirs("more");
  write("more/b.audit", "<item>\nx\n</item>\n");

  Result r = sign({"./a.audit", "more"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The output name keeps the argument's spelling, "./" included, and a file found in a directory
  // is named through that directory. Check mode's lines further down show the last name only.
  EXPECT_EQ(r.err, "<ts> Signed file: ./a.audit.signed\n<ts> Signed file: more/b.audit.signed\n" +
                       testing_support::SignSummary(2, 2));
  EXPECT_EQ(read("a.audit"), kAudit) << "the original stays as it was";

  std::string signedText = read("a.audit.signed");
  std::vector<std::string> lines = leadingLines(signedText, 2);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].rfind("#TRUSTED ", 0), 0u) << lines[0];
  ASSERT_EQ(lines[1].rfind("#TRUST-RSA-SHA256 ", 0), 0u) << lines[1];
  // The prefixes are 9 and 18 characters long. The 512 hex digits after each stand for 256 bytes,
  // the size of a signature by a 2048-bit RSA key.
  EXPECT_EQ(lines[0].size(), 9u + 512u);
  EXPECT_EQ(lines[1].size(), 18u + 512u);
  EXPECT_TRUE(isLowerHex(lines[0].substr(9)) && isLowerHex(lines[1].substr(18)));
  // The 2 counts the line feeds that end the two signature lines; what follows them must be the
  // original content, byte for byte.
  EXPECT_EQ(signedText.substr(lines[0].size() + lines[1].size() + 2), kAudit);

  r = check({"a.audit.signed", "more/b.audit.signed", "a.audit"});
  EXPECT_EQ(r.status, 0);
  // The summary's numbers are files evaluated, then valid, invalid and unsigned ones: here 3
  // files, 2 valid, none invalid and 1 without a signature.
  EXPECT_EQ(r.err,
            "<ts> Valid   - a.audit.signed\n<ts> Valid   - b.audit.signed\n"
            "<ts> NONE    - a.audit\n" +
                testing_support::CheckSummary(3, 2, 0, 1));
}

TEST_F(Run, RefusesContentThatIsNoAuditOrIsAPluginInBothModes) {
  write("notes.txt", "just text\n");
  // This one has the item tags that let more/b.audit be signed in the test above; the script_id
  // line is what gets it refused, with the same message as plain text.
  write("plugin.audit", "<item>\n</item>\nscript_id(10001);\n");
  write("empty.audit", "");
  for (bool checking : {false, true}) {
    std::vector<std::string> files = {"notes.txt", "plugin.audit", "empty.audit"};
    Result r = checking ? check(files) : sign(files);
    EXPECT_EQ(r.status, 0);
    std::string lines =
        "<ts> ERROR: File does not appear to be an .audit file - notes.txt\n"
        "<ts> ERROR: File does not appear to be an .audit file - plugin.audit\n"
        "<ts> ERROR: File does not appear to be an .audit file - empty.audit\n";
    // Refused files count as evaluated but under no verdict, so the check summary's last three
    // numbers stay 0 and need not add up to the first.
    EXPECT_EQ(r.err, lines + (checking ? testing_support::CheckSummary(3, 0, 0, 0)
                                       : testing_support::SignSummary(3, 0)));
  }
  EXPECT_FALSE(Exists(path("notes.txt.signed")));
}

TEST_F(Run, UnreadableFileIsLoggedAndTheRunGoesOn) {
  write("a.audit", kAudit);
  std::string unreadable = "locked.audit";
  std::string reason = "open locked.audit: permission denied";
  if (geteuid() == 0) {
    // Root reads files whatever their mode; this one is gathered as a
    // regular file and fails on read.
    if (!Exists("/proc/self/mem")) GTEST_SKIP() << "no unreadable file for root here";
    unreadable = "/proc/self/mem";
    reason = "read /proc/self/mem: input/output error";
  } else {
    write("locked.audit", kAudit);
    // Without any permission bits the open itself fails, hence "open" in the expected reason,
    // where root's case expects "read". Removing the file later needs rights on its directory
    // only.
    ASSERT_EQ(chmod(path("locked.audit").c_str(), 0), 0);
  }
  Result r = check({unreadable, "a.audit"});
  EXPECT_EQ(r.status, 0);
  // The line names the file by its last element, "mem" for root's case, while the reason after it
  // carries the whole path. The file counts among the 2 evaluated but not as unsigned.
  EXPECT_EQ(r.err, "<ts> ERROR: Reading file: " +
                       std::string(unreadable == "locked.audit" ? "locked.audit" : "mem") + ": " +
                       reason + "\n<ts> NONE    - a.audit\n" +
                       testing_support::CheckSummary(2, 0, 0, 1));
}

TEST_F(Run, ResigningUnchangedWritesNothingUnlessForced) {
  write("a.audit", kAudit);
  ASSERT_EQ(sign({"-R", "a.audit"}).status, 0);
  std::string once = read("a.audit");

  // The signed file is the input now, without -R: a write would go to a.audit.signed, which must
  // not appear because the signatures come out the same.
  Result r = sign({"a.audit"});
  EXPECT_EQ(r.err,
            "<ts>   - No change, not writing file: a.audit\n" + testing_support::SignSummary(1, 0));
  EXPECT_FALSE(Exists(path("a.audit.signed")));

  r = sign({"-F", "a.audit"});
  EXPECT_EQ(r.err, "<ts> Signed file: a.audit.signed\n" + testing_support::SignSummary(1, 1));
  // Holds because signing the same content with the same key gives the same bytes each time; a
  // signature scheme with random padding would break this and the "No change" case above.
  EXPECT_EQ(read("a.audit.signed"), once);
}

TEST_F(Run, ReplaceOriginalOverwritesTheInput) {
  write("a.audit", kAudit);
  Result r = sign({"-R", "a.audit"});
  EXPECT_EQ(r.err, "<ts> Signed file: a.audit\n" + testing_support::SignSummary(1, 1));
  std::string text = read("a.audit");
  EXPECT_EQ(text.rfind("#TRUSTED ", 0), 0u);
  EXPECT_FALSE(Exists(path("a.audit.signed")));

  // Signing replaces the old lines rather than stacking new ones on top.
  r = sign({"-R", "-2", "a.audit"});
  EXPECT_EQ(r.err, "<ts> Signed file: a.audit\n" + testing_support::SignSummary(1, 1));
  text = read("a.audit");
  EXPECT_EQ(text.rfind("#TRUST-RSA-SHA256 ", 0), 0u);
  // Everything after the first line feed is the plain content, so the #TRUSTED line of the first
  // run is gone as well. The text differs from the input, which is why this is written without -F.
  EXPECT_EQ(text.substr(text.find('\n') + 1), kAudit);
}

TEST_F(Run, OutputDirectoryTakesPrecedenceAndLaterSameNamesWin) {
  mkdirs("x");
  mkdirs("y");
  write("x/p.audit", kAudit);
  write("y/p.audit", "<report type:\"WARNING\">\n</report>\n");
  // The directory is given as "./out//" to show that its name is tidied to "out" in the log lines.
  // The test does not create it, so the run has to.
  Result r = sign({"-R", "-o", "./out//", "x/p.audit", "y/p.audit"});
  EXPECT_EQ(r.err, "<ts> Signed file: out/p.audit\n<ts> Signed file: out/p.audit\n" +
                       testing_support::SignSummary(2, 2));
  EXPECT_EQ(read("x/p.audit"), kAudit) << "-R has no effect with -o";
  std::string out = read("out/p.audit");
  // Both inputs map to out/p.audit, and only the second holds a report tag, so finding the tag
  // shows that the later file overwrote the earlier one.
  EXPECT_NE(out.find("<report type"), std::string::npos);

  r = check({"out/p.audit"});
  EXPECT_EQ(r.err, "<ts> Valid   - p.audit\n" + testing_support::CheckSummary(1, 1, 0, 0));
}

TEST_F(Run, OutputDirectoryEqualToTheInputsOwnReplacesIt) {
  mkdirs("src");
  write("src/a.audit", kAudit);
  // With -o the output keeps the input's name without ".signed", so pointing it at the input's own
  // directory replaces the original even though -R is not given.
  Result r = sign({"-o", "src", "src/a.audit"});
  EXPECT_EQ(r.err, "<ts> Signed file: src/a.audit\n" + testing_support::SignSummary(1, 1));
  EXPECT_EQ(read("src/a.audit").rfind("#TRUSTED ", 0), 0u);
}

TEST_F(Run, OneDigestKindOverAFileWithBoth) {
  write("a.audit", kAudit);
  ASSERT_EQ(sign({"-R", "a.audit"}).status, 0);
  Result r = sign({"-R", "-1", "a.audit"});
  EXPECT_EQ(r.err, "<ts> Signed file: a.audit\n" + testing_support::SignSummary(1, 1));
  std::string text = read("a.audit");
  EXPECT_EQ(text.rfind("#TRUSTED ", 0), 0u);
  // The input had both lines; with -1 the #TRUST-RSA-SHA256 line is dropped rather than kept from
  // before, and the content follows the single line directly. The check below accepts a file with
  // just that one.
  EXPECT_EQ(text.substr(text.find('\n') + 1), kAudit);
  EXPECT_EQ(check({"a.audit"}).err,
            "<ts> Valid   - a.audit\n" + testing_support::CheckSummary(1, 1, 0, 0));

  // Both flags act as none: both lines come back.
  r = sign({"-R", "-1", "-2", "a.audit"});
  text = read("a.audit");
  EXPECT_EQ(leadingLines(text, 2)[1].rfind("#TRUST-RSA-SHA256 ", 0), 0u);
}

TEST_F(Run, InvalidSignaturesAreCountedWithTheirReason) {
  write("a.audit", kAudit);
  ASSERT_EQ(sign({"-R", "a.audit"}).status, 0);
  std::string text = read("a.audit");
  // The added line is content the signatures do not cover, while the signature lines themselves
  // stay intact: the file is well formed but must not verify.
  write("changed.audit", text + "<item>\n");
  Result r = check({"changed.audit", "a.audit"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.err.rfind("<ts> INVALID - changed.audit - sha256(2): ", 0), 0u) << r.err;
  // The text of the reason is left open, so the first line is cut off and the rest can be compared
  // exactly.
  std::string first = r.err.substr(0, r.err.find('\n') + 1);
  EXPECT_EQ(r.err.substr(first.size()),
            "<ts> Valid   - a.audit\n" + testing_support::CheckSummary(2, 1, 1, 0));
}

TEST_F(Run, CrLfContentIsSignedAndCheckedAsBytes) {
  const std::string crlf = "<custom_item>\r\n  x : \"y\"\r\n</custom_item>\r\n";
  write("w.audit", crlf);
  ASSERT_EQ(sign({"-R", "w.audit"}).status, 0);
  std::string text = read("w.audit");
  std::vector<std::string> lines = leadingLines(text, 2);
  // Comparing bytes shows that no carriage return is lost or added between reading the input and
  // writing the output.
  EXPECT_EQ(text.substr(lines[0].size() + lines[1].size() + 2), crlf);
  EXPECT_EQ(check({"w.audit"}).err,
            "<ts> Valid   - w.audit\n" + testing_support::CheckSummary(1, 1, 0, 0));
}

TEST_F(Run, WriteFailureNamesTheOutputPathAndTheRunGoesOn) {
  write("a.audit", kAudit);
  write("b.audit", kAudit);
  mkdirs("a.audit.signed");  // the output path is a directory
  // The first file fails and the second must still be signed: the summary counts 2 files evaluated
  // and 1 signed, and the exit status stays 0.
  Result r = sign({"./a.audit", "b.audit"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.err.rfind("<ts> error writing file: ./a.audit.signed: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("./a.audit.signed: is a directory\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n<ts> Signed file: b.audit.signed\n" + testing_support::SignSummary(2, 1)),
            std::string::npos)
      << r.err;
}

TEST_F(Run, SigningFailureIsLoggedAndNothingIsWritten) {
  // A 384-bit modulus cannot hold the padded SHA-256 digest.
  write("a.audit", kAudit);
  // Called directly, as sign() would put the usual key in front. PKCS #1 v1.5 needs 62 bytes here,
  // 32 for the digest, 19 for its algorithm prefix and 11 for padding, and a 384-bit modulus has
  // 48.
  Result r = RunTool(dir_, {"-k", kKeys + "/private-384.pem", "a.audit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "<ts> ERROR: Computing signatures: a.audit: failed to sign: message too long for RSA "
            "key size\n" +
                testing_support::SignSummary(1, 0));
  EXPECT_FALSE(Exists(path("a.audit.signed")));
  EXPECT_EQ(read("a.audit"), kAudit);
}

TEST_F(Run, EveryFileGetsExactlyOneLineInListOrder) {
  mkdirs("d/s");
  write("d/s/x.audit", kAudit);
  write("d/y.audit", "not audit\n");
  write("z.audit", kAudit);
  Result r = check({"d", "z.audit"});
  // The order is that of the gathered list, not of the arguments: z.audit comes before the
  // contents of d, and d's own y.audit before x.audit one level down.
  EXPECT_EQ(r.err,
            "<ts> NONE    - z.audit\n"
            "<ts> ERROR: File does not appear to be an .audit file - y.audit\n"
            "<ts> NONE    - x.audit\n" +
                testing_support::CheckSummary(3, 0, 0, 2));
}

// A file name is the file's maker's to choose: its controls are escaped,
// so that every file still gets exactly one line and no escape sequence
// reaches the terminal. Other bytes, invalid UTF-8 and backslashes
// included, print as they are.
TEST_F(Run, ControlCharactersInNamesAreEscapedInTheirOneLine) {
  // The name with the C1 control is written as two adjacent literals because a hex escape in C++
  // takes in every hex digit that follows: joined, the "31" would become part of the "\x9b"
  // escape.
  struct Case {
    const char* label;
    std::string name;
    std::string shown;
  } cases[] = {
      {"line feed forging a line", "evil.audit\nValid   - forged.audit",
       "evil.audit\\nValid   - forged.audit"},
      {"escape sequence", "red\x1b[31m\x1b[2K.audit", "red\\x1b[31m\\x1b[2K.audit"},
      {"final line feed", "last.audit\n", "last.audit\\n"},
      {"tab, CR, DEL", "t\tc\rd\x7f.audit", "t\\tc\\rd\\x7f.audit"},
      {"C1 control in UTF-8",
       "csi\xc2\x9b"
       "31m.audit",
       "csi\\u009b31m.audit"},
      {"kept as they are", "caf\xc3\xa9 \xe9\x9b\\n.audit", "caf\xc3\xa9 \xe9\x9b\\n.audit"},
  };
  std::vector<std::string> args;
  std::string checked;
  std::string signedBeside;
  for (const Case& c : cases) {
    write(c.name, kAudit);
    // Sign mode's lines repeat this "./" and check mode's leave it out, so the two expected texts
    // are built separately from the same names.
    args.push_back("./" + c.name);
    checked += "<ts> NONE    - " + c.shown + "\n";
    signedBeside += "<ts> Signed file: ./" + c.shown + ".signed\n";
  }
  const int n = static_cast<int>(std::size(cases));
  EXPECT_EQ(check(args).err, checked + testing_support::CheckSummary(n, 0, 0, n));
  EXPECT_EQ(sign(args).err, signedBeside + testing_support::SignSummary(n, n));
  // Only the printed form is escaped: the output on disk must carry the raw name with ".signed"
  // added.
  for (const Case& c : cases) EXPECT_TRUE(Exists(path(c.name + ".signed"))) << c.label;

  // A path inside an error's text too.
  const std::string name = "in\nerror.audit";
  write(name, kAudit);
  // A directory in the output's place forces a write error, whose message repeats the path.
  mkdirs(name + ".signed");
  Result r = sign({"./" + name});
  EXPECT_EQ(r.err.rfind("<ts> error writing file: ./in\\nerror.audit.signed: ", 0), 0u) << r.err;
  // One line feed ends the error line and two belong to the summary; a raw one from the name would
  // make four.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
}

TEST_F(Run, SignaturesVerifyWithTheOpensslCommandLine) {
  if (std::system("openssl version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "the openssl command line is not installed";
  }
  write("a.audit", kAudit);
  ASSERT_EQ(sign({"-R", "a.audit"}).status, 0);
  std::string text = read("a.audit");
  std::vector<std::string> lines = leadingLines(text, 2);
  std::string content = text.substr(lines[0].size() + lines[1].size() + 2);

  auto withLength = [](const std::string& input) {
    uint32_t n = static_cast<uint32_t>(input.size());
    std::string out = input;
    // Appends the size as four bytes, highest first: 300 bytes of input are followed by 00 00 01
    // 2c. The cast keeps the low eight bits of each shifted value.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(n >> shift));
    return out;
  };
  auto unhex = [](const std::string& hex) {
    std::string out;
    // Reads two digits per byte, so the text must have an even length; the 512 digits of a
    // signature give 256 bytes.
    for (size_t i = 0; i < hex.size(); i += 2) {
      out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
  };
  write("sha256.msg", withLength(content));
  write("sha256.sig", unhex(lines[1].substr(18)));
  // The SHA-1 signature covers the #TRUST-RSA-SHA256 line with its line feed as well as the
  // content, and the appended length counts both. The SHA-256 one covers the content alone, so it
  // has to be made first.
  write("sha1.msg", withLength(lines[1] + "\n" + content));
  write("sha1.sig", unhex(lines[0].substr(9)));
  for (const char* kind : {"sha256", "sha1"}) {
    // The command changes into the test's directory to find the message and signature files by
    // their short names, so the public key's path must be absolute. openssl exits with a non-zero
    // status when a signature does not verify.
    std::string cmd = "cd '" + dir_ + "' && openssl dgst -" + kind + " -verify '" + kPublic +
                      "' -signature " + kind + ".sig " + kind + ".msg >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << kind;
  }
}

}  // namespace
}  // namespace testing_cli
