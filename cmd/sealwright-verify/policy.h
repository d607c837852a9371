// The gate's policy: what check mode found for a file, held to the
// signature lines a release requires.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_POLICY_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_POLICY_H_

#include <optional>
#include <string>
#include <string_view>

#include "check/judge.h"
#include "fs/tree_walk.h"
#include "sealwright-verify/options.h"
#include "sign/verifier.h"
#include "util/error.h"

namespace gate {

// Every verdict but Ok fails the gate.
enum class Verdict {
  Ok,
  Invalid,
  Unsigned,
  Refused,
  Unreadable,
  Missing,
  Extra,
  Weak,
  Special,
  Changed,
  Unfinished
};
inline constexpr int kVerdictCount = 11;

// The verdict's word in the report: "ok", "invalid", ..., "unfinished".
std::string_view VerdictWord(Verdict verdict);

// A verdict on one path, and what the report says about it.
struct Outcome {
  Verdict verdict = Verdict::Ok;
  // Why, for every verdict but Ok: the policy's own words, or the error
  // behind the verdict with every path it names kept apart, for the report
  // to escape as it prints it (PrintableReason); absent for Ok.
  util::Error reason;
  // Each line's check, when the file's signatures were verified.
  std::optional<sign::LineCheck> sha256;
  std::optional<sign::LineCheck> sha1;
  // The id of the trusted key that verified the file, when the report
  // names keys; empty otherwise.
  std::string keyId = {};
};

// The outcome of a file that check mode judged as judgement.
//
//   Decide({Finding::Valid, sha256 Absent, sha1 Valid}, Requirement::SHA256)
//     -> weak: "no SHA-256 signature"
//   Decide(same, Requirement::Any) -> ok
Outcome Decide(const check::Judgement& judgement, Requirement require);

// The outcomes of paths that were not judged.
Outcome MissingOutcome();
Outcome ExtraOutcome();
// A link, FIFO, socket or device, which the gate never follows or opens;
// the reason says which ("symbolic link").
Outcome SpecialOutcome(fs::EntryType type);
// A file that another one replaced between the walk and its reading (a
// directory on its way swapped for a link, say): unreadable, as what was
// gathered could not be read. The reason names the path as the line's own
// column prints it.
Outcome ReplacedOutcome(const std::string& printedPath);

// The outcome of a file that an interrupted write of the tool left at
// printedPath (see fs/leftover.h), which gathering leaves out; the reason
// names the file it belongs to as printedPath prints it.
Outcome UnfinishedOutcome(const std::string& printedPath);

// A listed file whose bytes are not those the signed manifest lists.
Outcome ChangedOutcome();

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_POLICY_H_
