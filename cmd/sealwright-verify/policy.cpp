#include "sealwright-verify/policy.h"

#include <string>
#include <utility>

#include "fs/leftover.h"
#include "util/path.h"

namespace gate {
namespace {

// A reason in the policy's own words, which name no path the report would
// escape.
util::Error words(std::string text) { return util::Error::New(std::move(text)); }

}  // namespace

std::string_view VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ok:
      return "ok";
    case Verdict::Invalid:
      return "invalid";
    case Verdict::Unsigned:
      return "unsigned";
    case Verdict::Refused:
      return "refused";
    case Verdict::Unreadable:
      return "unreadable";
    case Verdict::Missing:
      return "missing";
    case Verdict::Extra:
      return "extra";
    case Verdict::Weak:
      return "weak";
    case Verdict::Special:
      return "special";
    case Verdict::Changed:
      return "changed";
    case Verdict::Unfinished:
      return "unfinished";
  }
  return "invalid";
}

Outcome Decide(const check::Judgement& judgement, Requirement require) {
  Outcome outcome;
  switch (judgement.finding) {
    case check::Finding::Unreadable:
      return {Verdict::Unreadable, judgement.error, std::nullopt, std::nullopt};
    case check::Finding::Refused:
      return {Verdict::Refused,
              words(judgement.refusal == check::Refusal::Plugin ? "plugin content"
                                                                : "not an audit file"),
              std::nullopt, std::nullopt};
    case check::Finding::NoSignature:
      return {Verdict::Unsigned, words("no signature lines"), sign::LineCheck::Absent,
              sign::LineCheck::Absent};
    case check::Finding::Invalid:
      return {Verdict::Invalid, judgement.error, judgement.sha256, judgement.sha1};
    case check::Finding::Valid:
      break;
  }
  // Check mode accepted the file, so every line it has verifies; the
  // policy may still want a line it lacks. SHA-1 alone is no longer
  // enough for a release by default.
  outcome.sha256 = judgement.sha256;
  outcome.sha1 = judgement.sha1;
  bool sha256 = judgement.sha256 == sign::LineCheck::Valid;
  bool sha1 = judgement.sha1 == sign::LineCheck::Valid;
  if (require != Requirement::Any && !sha256) {
    outcome.verdict = Verdict::Weak;
    outcome.reason = words("no SHA-256 signature");
  } else if (require == Requirement::Both && !sha1) {
    outcome.verdict = Verdict::Weak;
    outcome.reason = words("no SHA-1 signature");
  }
  return outcome;
}

Outcome MissingOutcome() {
  return {Verdict::Missing, words("listed in the manifest but not found"), std::nullopt,
          std::nullopt};
}

Outcome SpecialOutcome(fs::EntryType type) {
  return {Verdict::Special, words(fs::EntryTypeWords(type)), std::nullopt, std::nullopt};
}

Outcome ReplacedOutcome(const std::string& printedPath) {
  // Printed as the line's path is, a leading "#" escaped: the path is
  // the printed one, and nothing escapes the reason again.
  return {Verdict::Unreadable,
          words("open " + printedPath + ": file replaced after it was gathered"), std::nullopt,
          std::nullopt};
}

Outcome ExtraOutcome() {
  return {Verdict::Extra, words("not listed in the manifest"), std::nullopt, std::nullopt};
}

Outcome UnfinishedOutcome(const std::string& printedPath) {
  std::string of;
  if (fs::LeftoverKind(util::BaseName(printedPath), &of) == fs::Leftover::OldCopy) {
    return {Verdict::Unfinished,
            words("old content of " + of + " kept by an interrupted write: signing " + of +
                  " again puts it back"),
            std::nullopt, std::nullopt, ""};
  }
  return {Verdict::Unfinished, words("left by an interrupted write of " + of), std::nullopt,
          std::nullopt, ""};
}

Outcome ChangedOutcome() {
  return {Verdict::Changed,
          words("SHA-256 differs from the manifest's"),
          std::nullopt,
          std::nullopt,
          {}};
}

}  // namespace gate
