#include "pkg/check/judge.h"

#include <variant>

namespace check {

Judgement Judge(const std::string& path, sign::Verifier& verifier, std::string* sha256) {
  Judgement judgement;
  AuditFile read = ReadAuditFile(path, sha256);
  if (auto* unreadable = std::get_if<Unreadable>(&read)) {
    judgement.finding = Finding::Unreadable;
    judgement.reason = unreadable->error.message();
    return judgement;
  }
  if (auto* refused = std::get_if<Refused>(&read)) {
    judgement.finding = Finding::Refused;
    judgement.refusal = refused->why;
    return judgement;
  }
  const sign::SignedFile& file = std::get<sign::SignedFile>(read);
  if (file.signatures.empty()) {
    judgement.finding = Finding::NoSignature;
    return judgement;
  }
  sign::Verification verification = verifier.Check(file.content.view(), file.signatures);
  judgement.sha256 = verification.sha256;
  judgement.sha1 = verification.sha1;
  if (verification.error) {
    judgement.finding = Finding::Invalid;
    judgement.reason = verification.error.message();
  } else {
    judgement.finding = Finding::Valid;
  }
  return judgement;
}

}  // namespace check
