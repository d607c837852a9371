// What the policy makes of check mode's findings.
#include "sealwright-verify/policy.h"

#include <gtest/gtest.h>

namespace {

using check::Finding;
using gate::Requirement;
using gate::Verdict;
using sign::LineCheck;

constexpr LineCheck V = LineCheck::Valid, I = LineCheck::Invalid, A = LineCheck::Absent;

TEST(Decide, FindingsUnderEachRequirement) {
  struct Case {
    const char* name;
    check::Judgement judgement;
    Requirement require;
    Verdict verdict;
    std::string reason;
    // The judgement's error, for Invalid and Unreadable: it is the reason.
    std::string error = "";
  } cases[] = {
      {"both lines", {Finding::Valid, {}, {}, V, V}, Requirement::SHA256, Verdict::Ok, ""},
      {"both lines, both wanted",
       {Finding::Valid, {}, {}, V, V},
       Requirement::Both,
       Verdict::Ok,
       ""},
      {"SHA-256 alone", {Finding::Valid, {}, {}, V, A}, Requirement::SHA256, Verdict::Ok, ""},
      {"SHA-256 alone, both wanted",
       {Finding::Valid, {}, {}, V, A},
       Requirement::Both,
       Verdict::Weak,
       "no SHA-1 signature"},
      {"SHA-1 alone",
       {Finding::Valid, {}, {}, A, V},
       Requirement::SHA256,
       Verdict::Weak,
       "no SHA-256 signature"},
      {"SHA-1 alone, both wanted",
       {Finding::Valid, {}, {}, A, V},
       Requirement::Both,
       Verdict::Weak,
       "no SHA-256 signature"},
      {"SHA-1 alone, any", {Finding::Valid, {}, {}, A, V}, Requirement::Any, Verdict::Ok, ""},
      {"invalid whatever is wanted",
       {Finding::Invalid, {}, {}, V, I},
       Requirement::Any,
       Verdict::Invalid,
       "sha1(2): signature verification failed",
       "sha1(2): signature verification failed"},
      {"unsigned",
       {Finding::NoSignature, {}, {}, A, A},
       Requirement::Any,
       Verdict::Unsigned,
       "no signature lines"},
      {"unreadable",
       {Finding::Unreadable, {}, {}, A, A},
       Requirement::Any,
       Verdict::Unreadable,
       "open a: permission denied",
       "open a: permission denied"},
      {"not an audit file",
       {Finding::Refused, {}, check::Refusal::NotAudit, A, A},
       Requirement::Any,
       Verdict::Refused,
       "not an audit file"},
      {"plugin content",
       {Finding::Refused, {}, check::Refusal::Plugin, A, A},
       Requirement::Any,
       Verdict::Refused,
       "plugin content"},
  };
  for (const Case& c : cases) {
    check::Judgement judgement = c.judgement;
    if (!c.error.empty()) judgement.error = util::Error::New(c.error);
    gate::Outcome outcome = gate::Decide(judgement, c.require);
    EXPECT_EQ(outcome.verdict, c.verdict) << c.name;
    EXPECT_EQ(outcome.reason.message(), c.reason) << c.name;
  }
}

}  // namespace
