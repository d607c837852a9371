// Judging one gathered file as check mode does: read it, recognise it and
// verify its signatures with one public key.
#ifndef SEALWRIGHT_PKG_CHECK_JUDGE_H_
#define SEALWRIGHT_PKG_CHECK_JUDGE_H_

#include <string>

#include "pkg/check/audit_file.h"
#include "pkg/sign/verifier.h"

namespace check {

// What check mode reports for a file.
enum class Finding {
  Valid,        // every signature line it has verifies
  Invalid,      // a signature line does not verify
  NoSignature,  // an audit file without signature lines
  Unreadable,   // the file could not be read
  Refused,      // read, but no audit file
};

struct Judgement {
  Finding finding = Finding::Unreadable;
  // Why, for Invalid (the verifier's message) and Unreadable (the read
  // error); empty otherwise.
  std::string reason;
  // For Refused only.
  Refusal refusal = Refusal::NotAudit;
  // Each line on its own, for Valid and Invalid; Absent otherwise.
  sign::LineCheck sha256 = sign::LineCheck::Absent;
  sign::LineCheck sha1 = sign::LineCheck::Absent;
};

// Judges the file at path with verifier. With sha256, the SHA-256 of the
// bytes judged goes there, as ReadAuditFile gives it.
Judgement Judge(const std::string& path, sign::Verifier& verifier, std::string* sha256 = nullptr);

}  // namespace check

#endif  // SEALWRIGHT_PKG_CHECK_JUDGE_H_
