// Judging one gathered file as check mode does: read it, recognise it and
// verify its signatures with one public key, or with the first of several
// that verifies it.
#ifndef SEALWRIGHT_PKG_CHECK_JUDGE_H_
#define SEALWRIGHT_PKG_CHECK_JUDGE_H_

#include <cstddef>
#include <span>
#include <string>

#include "check/audit_file.h"
#include "sign/verifier.h"
#include "util/error.h"

namespace check {

// What check mode reports for a file.
enum class Finding {
  Valid,        // every signature line it has verifies
  Invalid,      // a signature line does not verify
  NoSignature,  // an audit file without signature lines
  Unreadable,   // the file could not be read
  Refused,      // read, but no audit file
};

// Which key of several verified a file: none.
inline constexpr size_t kNoKey = static_cast<size_t>(-1);

struct Judgement {
  Finding finding = Finding::Unreadable;
  // Why, for Invalid (the verifier's error, or the gate's rule that the
  // file broke) and Unreadable (the read error, with its errno and the path
  // it names kept apart); absent otherwise.
  util::Error error;
  // For Refused only.
  Refusal refusal = Refusal::NotAudit;
  // Each line on its own, for Valid and Invalid; Absent otherwise.
  sign::LineCheck sha256 = sign::LineCheck::Absent;
  sign::LineCheck sha1 = sign::LineCheck::Absent;
  // For Valid, the position of the key that verified the file among those
  // it was judged with; kNoKey otherwise.
  size_t key = kNoKey;
  // Which file was read, for every finding but Unreadable.
  fs::FileId source = {};
};

// Judges the file at path with verifier, as check mode does.
Judgement Judge(const std::string& path, sign::Verifier& verifier);

// Judges the file at path, read once, with each of keys in turn until one
// verifies it (Valid, with that key's position). When none does, the
// judgement is the first key's. strictness adds the gate's own rules. With
// sha256, the SHA-256 of the very bytes judged goes there (32 bytes, also
// for a file that is refused; empty when it could not be read), so that a
// caller holding the file to a digest compares what was judged. The pointer both asks for the
// digest and takes it: only a file a manifest lists needs one, and the others are not hashed.
Judgement Judge(const std::string& path, std::span<sign::Verifier* const> keys,
                const Strictness& strictness, std::string* sha256 = nullptr);

}  // namespace check

#endif  // SEALWRIGHT_PKG_CHECK_JUDGE_H_
