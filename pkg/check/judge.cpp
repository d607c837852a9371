#include "check/judge.h"

#include <variant>

namespace check {
namespace {

void takeVerification(const sign::Verification& verification, Judgement* judgement) {
  judgement->sha256 = verification.sha256;
  judgement->sha1 = verification.sha1;
  if (verification.error) {
    judgement->finding = Finding::Invalid;
    judgement->error = verification.error;
  } else {
    judgement->finding = Finding::Valid;
  }
}

}  // namespace

Judgement Judge(const std::string& path, sign::Verifier& verifier) {
  sign::Verifier* const keys[] = {&verifier};
  return Judge(path, keys, Strictness{});
}

Judgement Judge(const std::string& path, std::span<sign::Verifier* const> keys,
                const Strictness& strictness, std::string* sha256) {
  Judgement judgement;
  AuditFile read = ReadAuditFile(path, strictness, sha256);
  if (auto* unreadable = std::get_if<Unreadable>(&read)) {
    judgement.finding = Finding::Unreadable;
    judgement.error = unreadable->error;
    return judgement;
  }
  if (auto* refused = std::get_if<Refused>(&read)) {
    judgement.finding = Finding::Refused;
    judgement.refusal = refused->why;
    judgement.source = refused->source;
    return judgement;
  }
  const check::SignedFile& file = std::get<check::SignedFile>(read);
  judgement.source = file.content.source();
  if (file.signatures.empty()) {
    judgement.finding = Finding::NoSignature;
    return judgement;
  }
  // The first key's judgement stands unless a later key verifies the file:
  // a file no trusted key verifies reads as it does under the first.
  for (size_t i = 0; i < keys.size(); ++i) {
    sign::Verification verification = keys[i]->Check(file.content.view(), file.signatures);
    if (i == 0 || !verification.error) takeVerification(verification, &judgement);
    if (!verification.error) {
      judgement.key = i;
      break;
    }
  }
  if (keys.empty()) {
    judgement.finding = Finding::Invalid;
    judgement.error = util::Error::New("no trusted key");
  }
  if (judgement.finding == Finding::Valid && strictness.canonicalLines &&
      !HasCanonicalLines(file)) {
    judgement.finding = Finding::Invalid;
    judgement.error = util::Error::New("not in canonical form");
    judgement.key = kNoKey;
  }
  return judgement;
}

}  // namespace check
