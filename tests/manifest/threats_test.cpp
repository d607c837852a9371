// The threats a signed manifest answers, each a case of one table through
// the real binaries (sealwright signs, sealwright-manifest lists, the gate
// judges, with a pinned key id and a state file), and the state file that
// gates share.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/key_fixtures.h"
#include "support/sample_audit.h"
#include "support/scratch.h"
#include "support/text.h"
#include "support/tool.h"

namespace {

using testing_support::KeyFixture;
using testing_support::kSampleAudit;
using testing_support::Launch;
using testing_support::Program;
using testing_support::ReadFileText;
using testing_support::ReplaceAll;
using testing_support::Result;
using testing_support::RunTool;
using testing_support::WriteFileText;

const std::string kPrivate = KeyFixture("private.pem");
const std::string kPublic = KeyFixture("public.pem");
const std::string& kPublicId = testing_support::kFixtureKeyId;
const std::string kOtherPrivate = KeyFixture("private-4096.pem");
const std::string kOtherPublic = KeyFixture("public-4096.pem");
const std::string& kOtherId = testing_support::kFixture4096KeyId;

const std::string kAuditA = kSampleAudit;
// The two texts must differ. With equal ones, copying a.audit over b.audit could leave the digest
// the manifest lists, and that case would no longer end in "changed".
const std::string kAuditB = ReplaceAll(kSampleAudit, "root login", "password length");

// The summary of a run that checked the sequence against its state.
std::string summary(int files, int ok, int missing, int extra, int changed, int invalid = 0,
                    int refused = 0, int special = 0) {
  auto n = [](int count) { return std::to_string(count); };
  // The arguments do not follow the printed order: summary(3, 2, 0, 1, 0) is 3 files, 2 ok and 1
  // extra. A missing file counts among the files, so one ok and one missing make 2. "files" is
  // fixed in the plural, and there is no closing note on rollback, so the text fits runs that had
  // a state or a minimum sequence.
  return n(files) + " files: " + n(ok) + " ok, " + n(invalid) + " invalid, 0 unsigned, " +
         n(refused) + " refused, 0 unreadable, " + n(missing) + " missing, " + n(extra) +
         " extra, 0 weak, " + n(special) + " special, " + n(changed) + " changed, 0 unfinished\n";
}

class Release : public testing_support::ScratchTest {
 protected:
  Release() : ScratchTest("sealwright-threats") {}

 public:
  // Public, like the helpers below, because a Threat's make reaches them through a Release&, and a
  // test derived from Release may not use protected members through a reference to its base.
  std::string at(const std::string& name) const { return path(name); }
  // Writes name under the scratch directory, its directories made as needed.
  using ScratchTest::put;

  Result run(Program program, std::vector<std::string> args) {
    Launch launch = launchHere(std::move(args), program);
    launch.env = {"SOURCE_DATE_EPOCH"};
    return RunTool(launch);
  }

  // Signs the files in place with key.
  void sign(const std::vector<std::string>& files, const std::string& key = kPrivate) {
    std::vector<std::string> args = {"-R", "-k", key};
    args.insert(args.end(), files.begin(), files.end());
    Result r = run(Program::Tool, args);
    // In a helper, ASSERT leaves the helper and not the test, which goes on with the files as they
    // are. The first failure reported is then the one to look at.
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // The manifest of dir as file, release policies at sequence, signed by key.
  void manifest(const std::string& file, int sequence, const std::string& key = kPrivate,
                const std::string& dir = "rel", std::vector<std::string> extra = {}) {
    // The manifest records the files' digests as they stand, and signing changes a file, so this
    // must come after sign. The release name is fixed; a test that needs another one calls run
    // itself.
    std::vector<std::string> args = {
        "-k", key, "--name", "policies", "--sequence", std::to_string(sequence), "-o", file, dir};
    args.insert(args.end(), extra.begin(), extra.end());
    Result r = run(Program::Manifest, args);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // The release that every case starts from: two policies signed with the
  // trusted key, listed at sequence 2 in m.
  void standard() {
    put("rel/a.audit", kAuditA);
    put("rel/unix/b.audit", kAuditB);
    sign({"rel/a.audit", "rel/unix/b.audit"});
    manifest("m", 2);
  }

  Result gate(std::vector<std::string> extra = {}) {
    // The state is part of the usual options and a passing run writes it, so a second call in the
    // same test is judged against the sequence that the first one stored.
    std::vector<std::string> args = {"--manifest", "m",      "-k",       kPublic,   "--key-id",
                                     kPublicId,    "--name", "policies", "--state", "st"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("rel");
    return run(Program::Gate, args);
  }

  // Replaces the manifest's lines that hold from with to.
  void editManifest(const std::string& from, const std::string& to) {
    std::string text = ReadFileText(at("m"));
    // Without this check, an edit that found nothing would leave the manifest as it was signed,
    // and the case would judge an unedited one.
    ASSERT_NE(text.find(from), std::string::npos) << from;
    // from is matched as plain text, so callers add what surrounds it: the line feeds in
    // "\nsequence 2\n" keep it from matching the start of a longer number such as 20.
    WriteFileText(at("m"), ReplaceAll(text, from, to));
  }

  std::vector<std::string> gateOptions;  // a case's own, after the usual ones
};

struct Threat {
  const char* name;
  // Runs after standard() and before the gate, so it finds a sound release and spoils one thing in
  // it.
  std::function<void(Release&)> make;
  // 0 is a pass, 1 a verdict against the release, and 2 a run that could not judge it, with the
  // reason in err and nothing in out.
  int status;
  std::string out;
  std::string err;
};

// The verdict word is padded so that paths start in column 12. The lines come in byte order of the
// paths: rel/c.audit falls between these two, and rel/README.md before both, since 'R' sorts below
// 'a'.
const std::string kOkA = "ok         rel/a.audit\n";
const std::string kOkB = "ok         rel/unix/b.audit\n";

TEST_F(Release, EveryThreatGetsItsVerdict) {
  const std::string kBadSignature = "manifest   m: signature verification failed\n";
  const Threat threats[] = {
      {"the release as made", [](Release&) {}, 0, kOkA + kOkB + summary(2, 2, 0, 0, 0), ""},
      {"a file removed", [](Release& r) { ::unlink(r.at("rel/unix/b.audit").c_str()); }, 1,
       kOkA + "missing    rel/unix/b.audit: listed in the manifest but not found\n" +
           summary(2, 1, 1, 0, 0),
       ""},
      {"a file added",
       [](Release& r) {
         r.put("rel/c.audit", kAuditA);
         r.sign({"rel/c.audit"});
       },
       1,
       kOkA + "extra      rel/c.audit: not listed in the manifest\n" + kOkB +
           summary(3, 2, 0, 1, 0),
       ""},
      {"a validly signed file copied over another's name",
       [](Release& r) {
         // The copy brings its signature along, and that signature still verifies. What gives it
         // away is the digest, which the manifest lists for a.audit and not for this path.
         WriteFileText(r.at("rel/unix/b.audit"), ReadFileText(r.at("rel/a.audit")));
       },
       1,
       kOkA + "changed    rel/unix/b.audit: SHA-256 differs from the manifest's\n" +
           summary(2, 1, 0, 0, 1),
       ""},
      {"an older validly signed version of one file",
       [](Release& r) {
         // Version 1 is signed and kept; version 2 is released.
         r.put("old/b.audit", kAuditB + "<custom_item>\n</custom_item>\n");
         // Signed with the trusted key but kept outside rel, so the gate meets these bytes just
         // under the released name.
         r.sign({"old/b.audit"});
         WriteFileText(r.at("rel/unix/b.audit"), ReadFileText(r.at("old/b.audit")));
       },
       1,
       kOkA + "changed    rel/unix/b.audit: SHA-256 differs from the manifest's\n" +
           summary(2, 1, 0, 0, 1),
       ""},
      {"a line added to the manifest",
       [](Release& r) {
         // "zz.audit" sorts after "unix/b.audit" and the digest has its 64 digits, so the manifest
         // still reads and the signature decides. A line out of order would be a reading fault,
         // with status 2.
         WriteFileText(r.at("m"), ReadFileText(r.at("m")) +
                                      "SHA256 (zz.audit) = " + std::string(64, '0') + "\n");
       },
       1, kBadSignature, ""},
      {"a line removed from the manifest",
       [](Release& r) {
         std::string text = ReadFileText(r.at("m"));
         // unix/b.audit is the last entry, so cutting at its line leaves a shorter manifest that
         // still ends in a line feed and still reads.
         WriteFileText(r.at("m"), text.substr(0, text.find("SHA256 (unix/b.audit)")));
       },
       1, kBadSignature, ""},
      {"a digest changed in the manifest",
       [](Release& r) {
         std::string text = ReadFileText(r.at("m"));
         // 19 and 24 are the lengths of the texts searched for, so a and b point at the first
         // digit of each digest. The 64 digits at b are then written over those at a, which keeps
         // the form and leaves the fault to the signature.
         size_t a = text.find("SHA256 (a.audit) = ") + 19;
         size_t b = text.find("SHA256 (unix/b.audit) = ") + 24;
         text.replace(a, 64, text.substr(b, 64));
         WriteFileText(r.at("m"), text);
       },
       1, kBadSignature, ""},
      {"the sequence raised in the manifest",
       [](Release& r) { r.editManifest("\nsequence 2\n", "\nsequence 9\n"); }, 1, kBadSignature,
       ""},
      {"the manifest's signature replaced by an audit file's",
       [](Release& r) {
         std::string text = ReadFileText(r.at("m"));
         std::string audit = ReadFileText(r.at("rel/a.audit"));
         // This line has the tag #TRUST-RSA-SHA256, that of a file signature. The gate takes such
         // a file for no signed manifest at all, hence status 2 and not a failed verification.
         std::string line = audit.substr(audit.find("#TRUST-RSA-SHA256"));
         line = line.substr(0, line.find('\n') + 1);
         WriteFileText(r.at("m"), line + text.substr(text.find('\n') + 1));
       },
       2, "",
       "sealwright-verify: m is not a signed manifest: after signing, make one with "
       "'sealwright-manifest -k KEY --name NAME -o MANIFEST DIR', or give "
       "--allow-unsigned-manifest to check the names alone\n"},
      {"the signature line out of its form",
       [](Release& r) { r.editManifest("#TRUST-RSA-SHA512 ", "#TRUST-RSA-SHA512  "); }, 2, "",
       "sealwright-verify: reading the manifest: m: line 1: signature must be an even number of "
       "lower-case hex digits\n"},
      {"a whole older release while the state holds a newer sequence",
       [](Release& r) { WriteFileText(r.at("st"), "sealwright-state 1\npolicies 3\n"); }, 1,
       "manifest   m: sequence 2 is below 3, the last accepted for policies\n", ""},
      {"a manifest signed by an untrusted key",
       [](Release& r) { r.manifest("m", 2, kOtherPrivate); }, 1,
       "manifest   m: signed by key " + kOtherId + ", which is not trusted\n", ""},
      {"the manifest's key line naming the trusted key, signed by another",
       [](Release& r) {
         // The manifest is really signed by the other key, and its key line is then made to name
         // the trusted one. That gets past the comparison of key ids, and the signature fails
         // under the trusted key.
         r.manifest("m", 2, kOtherPrivate);
         r.editManifest("key " + kOtherId, "key " + kPublicId);
       },
       1, kBadSignature, ""},
      {"a trusted manifest over files signed by another key",
       [](Release& r) {
         r.sign({"rel/a.audit", "rel/unix/b.audit"}, kOtherPrivate);
         // Listing again after signing again makes the digests match. Without it the files would
         // differ from the manifest, and their signatures would not be what decides.
         r.manifest("m", 2);
       },
       1,
       "invalid    rel/a.audit: sha256(2): signature verification failed\n"
       "invalid    rel/unix/b.audit: sha256(2): signature verification failed\n" +
           summary(2, 0, 0, 0, 0, 2),
       ""},
      {"another release's manifest",
       [](Release& r) {
         // Run directly because manifest() fixes the name as policies. Signature and key are good
         // here, so the name alone is refused.
         Result made = r.run(Program::Manifest, {"-k", kPrivate, "--name", "other", "--sequence",
                                                 "2", "-o", "m", "rel"});
         ASSERT_EQ(made.status, 0) << made.err;
       },
       1, "manifest   m: release name is other, not policies\n", ""},
      {"a README.md in the release",
       [](Release& r) {
         r.put("rel/README.md", "read me\n");
         r.manifest("m", 2);
       },
       1,
       "refused    rel/README.md: not an audit file\n" + kOkA + kOkB + summary(3, 2, 0, 0, 0, 0, 1),
       ""},
  };
  for (const Threat& t : threats) {
    SCOPED_TRACE(t.name);
    // A case must not meet the files of the one before: a state left at "policies 3" would hold
    // back sequence 2 in the cases after it.
    Renew();
    gateOptions.clear();
    standard();
    t.make(*this);
    Result r = gate();
    EXPECT_EQ(r.status, t.status);
    // An unknown key's id is not the point of its case.
    if (!t.out.empty() || t.status != 1) {
      EXPECT_EQ(r.out, t.out);
    } else {
      EXPECT_EQ(r.out.substr(0, 28), "manifest   m: signed by key ") << r.out;
      EXPECT_NE(r.out.find(", which is not trusted\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err, t.err);
    // Only a pass moves the state on.
    EXPECT_EQ(ReadFileText(at("st")).find("policies 2\n") != std::string::npos, t.status == 0);
  }
}

TEST_F(Release, NamesOnlyManifestNeedsItsOption) {
  put("rel/a.audit", kAuditA);
  sign({"rel/a.audit"});
  // A names-only line carries the path as the gate prints it, with "rel/", while a signed manifest
  // lists paths from inside the directory, such as "a.audit".
  WriteFileText(at("m"), "rel/a.audit\n");
  Result refused = run(Program::Gate, {"--manifest", "m", "-k", kPublic, "rel"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "sealwright-verify: m is not a signed manifest: after signing, make one with "
            "'sealwright-manifest -k KEY --name NAME -o MANIFEST DIR', or give "
            "--allow-unsigned-manifest to check the names alone\n");
  Result taken =
      run(Program::Gate, {"--manifest", "m", "--allow-unsigned-manifest", "-k", kPublic, "rel"});
  EXPECT_EQ(taken.status, 0) << taken.err;
  // A single file is counted as "1 file", which summary() cannot write. The closing note is there
  // because a list without a sequence cannot show whether the release is an older one.
  EXPECT_EQ(taken.out,
            "ok         rel/a.audit\n1 file: 1 ok, 0 invalid, 0 unsigned, 0 refused, 0 "
            "unreadable, 0 missing, 0 extra, 0 weak, 0 special, 0 changed, 0 unfinished; rollback "
            "not checked\n");
  // A names-only list cannot carry a sequence.
  Result state = run(Program::Gate, {"--manifest", "m", "--allow-unsigned-manifest", "--state",
                                     "st", "-k", kPublic, "rel"});
  EXPECT_EQ(state.status, 2);
  EXPECT_EQ(state.err,
            "sealwright-verify: m is a names-only manifest: --name, --min-sequence and --state "
            "need a signed one\n");
  EXPECT_FALSE(testing_support::Exists(at("st")));
}

TEST_F(Release, MinimumSequenceAndRollbackNote) {
  standard();
  Result below =
      run(Program::Gate, {"--manifest", "m", "-k", kPublic, "--min-sequence", "3", "rel"});
  EXPECT_EQ(below.status, 1);
  EXPECT_EQ(below.out, "manifest   m: sequence 2 is below the minimum 3\n");
  // A minimum equal to the sequence passes, as 2 is not below 2. The last line has no "rollback
  // not checked", since a minimum counts as such a check.
  Result equal = run(Program::Gate, {"--manifest", "m", "-k", kPublic, "--min-sequence=2", "rel"});
  EXPECT_EQ(equal.status, 0) << equal.err;
  EXPECT_EQ(equal.out, kOkA + kOkB + summary(2, 2, 0, 0, 0));
  // With neither a state nor a minimum the release still passes, and rollback_checked is false to
  // say that an older one would not have been noticed.
  Result unchecked = run(Program::Gate, {"--manifest", "m", "-k", kPublic, "--json", "rel"});
  EXPECT_EQ(unchecked.status, 0);
  EXPECT_NE(unchecked.out.find("\"passed\":true,\"rollback_checked\":false}\n"), std::string::npos)
      << unchecked.out;
  Result json =
      run(Program::Gate, {"--manifest", "m", "-k", kPublic, "--json", "--name", "x", "rel"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out,
            "{\"manifest\":\"m\",\"verdict\":\"manifest\",\"reason\":\"release name is policies, "
            "not x\",\"passed\":false}\n");
  // The paths are relative to one directory: more paths, or a file, fail.
  Result two = run(Program::Gate, {"--manifest", "m", "-k", kPublic, "rel", "rel/a.audit"});
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.err,
            "sealwright-verify: a signed manifest lists the files under one directory: give that "
            "directory alone\n");
}

// A manifest is read up to its bound and no further: one byte more is
// refused unread, whatever it holds.
TEST_F(Release, ManifestOverItsBound) {
  standard();
  const std::string head = "#TRUST-RSA-SHA512 00\n";
  WriteFileText(at("m"), head);
  // truncate lengthens the file with zero bytes. 64 MiB is 67108864 bytes, and this makes it
  // 67108865.
  ASSERT_EQ(::truncate(at("m").c_str(), static_cast<off_t>(size_t{64} << 20) + 1), 0);
  Result r = gate();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sealwright-verify: reading the manifest: m: manifest larger than 64 MiB\n");
  // One byte shorter, the file is read. Zero bytes follow the head with no line feed after them,
  // and the missing line feed is reported rather than the NULs.
  ASSERT_EQ(::truncate(at("m").c_str(), static_cast<off_t>(size_t{64} << 20)), 0);
  Result atBound = gate();
  EXPECT_EQ(atBound.status, 2);
  EXPECT_EQ(atBound.err,
            "sealwright-verify: reading the manifest: m: line 2: no line feed at the end\n");
}

// The state: made when missing, updated only forward, and never taken as
// empty when it cannot be read.
TEST_F(Release, StateFile) {
  standard();
  ASSERT_EQ(gate().status, 0);
  EXPECT_EQ(ReadFileText(at("st")), "sealwright-state 1\npolicies 2\n");
  // The same release again passes; a newer one moves the state on, and
  // other names are kept as they were.
  WriteFileText(at("st"), "sealwright-state 1\naaa 7\npolicies 2\nzzz 1\n");
  ASSERT_EQ(gate().status, 0);
  // m stays at sequence 5 from here on, and the states of 3 and 99 further down are chosen around
  // that number.
  manifest("m", 5);
  ASSERT_EQ(gate().status, 0);
  EXPECT_EQ(ReadFileText(at("st")), "sealwright-state 1\naaa 7\npolicies 5\nzzz 1\n");

  // The cases run in order and build on one another: the directory case removes the file st, the
  // FIFO case removes that directory, and the link case removes the FIFO. Moving one can leave an
  // st that the next does not clear.
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string err;
  } cases[] = {
      {"empty", [&] { WriteFileText(at("st"), ""); },
       "reading the state: st: empty, expected 'sealwright-state 1'"},
      {"cut short", [&] { WriteFileText(at("st"), "sealwright-state 1\npolicies 5"); },
       "reading the state: st: line 2: no line feed at the end"},
      {"no header", [&] { WriteFileText(at("st"), "policies 5\n"); },
       "reading the state: st: line 1: expected 'sealwright-state 1'"},
      {"bad sequence", [&] { WriteFileText(at("st"), "sealwright-state 1\npolicies -5\n"); },
       "reading the state: st: line 2: sequence must be a decimal integer from 0 to "
       "9223372036854775807"},
      {"names out of order",
       [&] { WriteFileText(at("st"), "sealwright-state 1\nzzz 1\npolicies 5\n"); },
       "reading the state: st: line 3: names out of byte order"},
      {"a directory",
       [&] {
         ::unlink(at("st").c_str());
         ::mkdir(at("st").c_str(), 0755);
       },
       "reading the state: open st: not a regular file"},
      {"a FIFO, not waited on",
       [&] {
         ::rmdir(at("st").c_str());
         ::mkfifo(at("st").c_str(), 0644);
       },
       "reading the state: open st: not a regular file"},
      {"a link as its lock",
       [&] {
         ::unlink(at("st").c_str());
         ::unlink(at("st.lock").c_str());
         ::symlink("elsewhere", at("st.lock").c_str());
       },
       "reading the state: open st.lock: too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    c.make();
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a gate
    // without a guard for that would hang in this call.
    Result r = gate();
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "sealwright-verify: " + c.err + "\n") << c.name;
  }
  // An open that followed the lock's link and created its file would have made "elsewhere".
  EXPECT_FALSE(testing_support::Exists(at("elsewhere")));
  ::unlink(at("st.lock").c_str());

  // A link of the user's own to a state of theirs is read and written
  // through.
  WriteFileText(at("mine.st"), "sealwright-state 1\npolicies 3\n");
  // The last case left no st, so the name is free for the link. The pass must then raise 3 to 5 in
  // mine.st itself.
  ASSERT_EQ(::symlink("mine.st", at("st").c_str()), 0);
  ASSERT_EQ(gate().status, 0);
  EXPECT_EQ(ReadFileText(at("mine.st")), "sealwright-state 1\npolicies 5\n");

  // Another user's lock or state, or a state their link leads to, is no
  // state of this user's: their number would hold back every release
  // below it, or let an older one through.
  if (!testing_support::CanRunAsNobody()) return;
  // 99 is above the release's 5, so a gate that took this state would answer with status 1 and a
  // verdict on the sequence, not with status 2.
  const std::string high = "sealwright-state 1\npolicies 99\n";
  auto theirs = [&](const std::string& name, const std::string& text) {
    WriteFileText(at(name), text);
    ASSERT_EQ(::chown(at(name).c_str(), 65534, 65534), 0);
  };
  const Case others[] = {
      {"their lock", [&] { theirs("st.lock", ""); },
       "reading the state: open st.lock: owned by another user"},
      {"their state", [&] { theirs("st", high); },
       "reading the state: open st: owned by another user"},
      {"their link to their state",
       [&] {
         theirs("their.st", high);
         ASSERT_EQ(::symlink("their.st", at("st").c_str()), 0);
         // lchown changes the owner of the link itself. chown would follow it to their.st and
         // leave the link with this user.
         ASSERT_EQ(::lchown(at("st").c_str(), 65534, 65534), 0);
       },
       "reading the state: open st: owned by another user"},
  };
  for (const Case& c : others) {
    // A lock left over from the first case could end the next run with its own fault. Unlinking st
    // removes a link and not its target, and a name that does not exist is passed over.
    for (const char* name : {"st", "st.lock", "their.st"}) ::unlink(at(name).c_str());
    c.make();
    Result r = gate();
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "sealwright-verify: " + c.err + "\n") << c.name;
  }
  // A refused state is not written either: the number is still 99.
  EXPECT_EQ(ReadFileText(at("their.st")), high);
}

// Two gates of two releases share one state file at once: each waits for
// the lock, so both sequences are there afterwards.
TEST_F(Release, TwoGatesLoseNoUpdate) {
  // Releases big enough that judging takes longer than starting both.
  for (const std::string& name : {std::string("one"), std::string("two")}) {
    std::vector<std::string> files;
    for (int i = 0; i < 150; ++i) {
      std::string file = name + "/p" + std::to_string(i) + ".audit";
      put(file, kAuditA);
      files.push_back(file);
    }
    sign(files);
    // Each release has its own name and so its own line in the shared state; manifest() would call
    // both of them policies.
    Result r = run(Program::Manifest, {"-k", kPrivate, "--name", name, "--sequence", "4", "-o",
                                       name + ".manifest", name});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string gate = testing_support::BinaryOf(Program::Gate);
  // A shell runs this command, so the paths of the binary and the key are quoted. Each gate writes
  // to a file of its own, which keeps their lines apart.
  auto one = [&](const std::string& name) {
    return "'" + gate + "' -q --manifest " + name + ".manifest -k '" + kPublic + "' --state st " +
           name + " >" + name + ".out 2>&1";
  };
  // A lost update may not show in one round, so there are five, each starting without a state.
  for (int round = 0; round < 5; ++round) {
    ::unlink(at("st").c_str());
    // The & after each command starts the gates side by side. wait without operands ends with 0
    // whatever they returned, so status tells no more than that the shell and the cd worked; the
    // checks below judge the gates.
    int status = std::system(
        ("cd '" + dir_ + "' && { " + one("one") + " & " + one("two") + " & wait; }").c_str());
    ASSERT_EQ(status, 0);
    // If the lock were not held from reading to writing, both gates could read a missing st, and
    // the later write would drop the other's line.
    EXPECT_EQ(ReadFileText(at("st")), "sealwright-state 1\none 4\ntwo 4\n") << "round " << round;
    // With -q the summary comes first, so it must be found at position 0; a gate that failed would
    // open with its message instead.
    EXPECT_EQ(ReadFileText(at("one.out")).find("150 files: 150 ok"), 0u)
        << ReadFileText(at("one.out"));
  }
}

}  // namespace
