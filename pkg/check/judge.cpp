#include "check/judge.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "util/helper_thread.h"

namespace check {
namespace {

// A smaller file is hashed at once: handing it over would cost more than
// its digest.
constexpr size_t kDigestApartFrom = size_t{8} * 1024;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The SHA-256 of bytes, 32 bytes, into *digest; false when the library
// fails. Called from this thread for small files and from the digest
// thread for the others.
bool sha256Of(std::string_view bytes, std::string* digest) {
  unsigned char made[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Fetched once for the process, and a context kept by each thread: an
  // implicit fetch, or a new context, at every file would cost more than
  // hashing a small one.
  static EVP_MD* const sha256Md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  thread_local const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (sha256Md == nullptr || ctx == nullptr ||
      EVP_DigestInit_ex2(ctx.get(), sha256Md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), made, &size) != 1) {
    digest->clear();
    return false;
  }
  digest->assign(reinterpret_cast<const char*>(made), size);
  return true;
}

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
  if (sha256 != nullptr) sha256->clear();
  util::Result<SignedFile> read = ReadSignedFile(path, !strictness.noFollow);
  if (!read.ok()) {
    judgement.finding = Finding::Unreadable;
    judgement.error = read.error();
    return judgement;
  }
  // The bytes that are judged, read once, are the bytes hashed: no swap
  // between a digest and the verification can make them differ. They are
  // hashed on a thread of their own while this one and the verifier's
  // helper check the signatures: the digest costs about as much as one of
  // the two checks, and would otherwise follow them.
  bool digested = true;
  util::HelperThread::Job digestJob;
  const std::string_view whole = read->content.whole();
  if (sha256 != nullptr && whole.size() < kDigestApartFrom) {
    digested = sha256Of(whole, sha256);
  } else if (sha256 != nullptr) {
    static util::HelperThread& digester = *new util::HelperThread();
    digestJob = digester.Start([&] { digested = sha256Of(whole, sha256); });
  }
  // What a caller is told once the digest is made, whatever the finding.
  auto judged = [&] {
    digestJob.Wait();
    if (!digested) {
      judgement = Judgement();
      judgement.error = util::Error::OnPath("read", path, "SHA-256 failed");
    }
    return std::move(judgement);
  };
  if (std::optional<Refusal> why = RefusalOf(read->content.view(), strictness)) {
    judgement.finding = Finding::Refused;
    judgement.refusal = *why;
    judgement.source = read->content.source();
    return judged();
  }
  const check::SignedFile& file = *read;
  judgement.source = file.content.source();
  if (file.signatures.empty()) {
    judgement.finding = Finding::NoSignature;
    return judged();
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
  return judged();
}

}  // namespace check
