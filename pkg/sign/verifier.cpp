#include "sign/verifier.h"

#include <openssl/err.h>

#include "internal/key_operations.h"
#include "token_key.h"
#include "util/helper_thread.h"
#include "util/hex.h"

namespace sign {

using internal::Pieces;
using internal::Scheme;
namespace {

// Every failed verification reads the same, whatever its cause.
constexpr std::string_view kVerificationError = "signature verification failed";

// Whether signature is the key's over the pieces as scheme digests them;
// every cause of failure reads the same.
util::Error verifyDigest(internal::KeyOperations* key, const Scheme& scheme, Pieces pieces,
                         std::string_view signature) {
  util::Result<EVP_PKEY_CTX*> ctx = key->Context(scheme);
  bool valid = false;
  if (ctx.ok()) {
    util::Result<internal::MessageDigest> digest = key->DigestMessage(scheme, pieces);
    valid = digest.ok() &&
            EVP_PKEY_verify(*ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), digest->bytes, digest->size) == 1;
  }
  ERR_clear_error();
  return valid ? util::Error() : util::Error::New(std::string(kVerificationError));
}

util::Error verifyPieces(internal::KeyOperations* key, Pieces pieces, const Signature& signature) {
  if (key == nullptr) return util::Error::New("public key not initialized");
  const Scheme* scheme = internal::SchemeOf(signature.hash);
  if (scheme == nullptr) return util::Error::New("unknown hash type");
  return verifyDigest(key, *scheme, pieces, signature.bytes);
}

}  // namespace

Verifier::Verifier() = default;
Verifier::Verifier(std::unique_ptr<internal::KeyOperations> key) : key_(std::move(key)) {}
Verifier::Verifier(Verifier&&) noexcept = default;
Verifier& Verifier::operator=(Verifier&&) noexcept = default;
Verifier::~Verifier() = default;

util::Result<Verifier> Verifier::Load(const std::string& keyFile) {
  util::Result<PKey> key =
      IsTokenUri(keyFile) ? ReadTokenPublicKey(keyFile) : ReadPublicKey(keyFile);
  if (!key.ok()) return key.error();
  return Verifier(std::make_unique<internal::KeyOperations>(*std::move(key),
                                                            internal::KeyOperations::Use::Verify));
}

util::Error Verifier::VerifyMessage(std::string_view input, const Signature& signature) {
  return verifyPieces(key_.get(), {input}, signature);
}

util::Error Verifier::Verify(std::string_view content, const Signatures& signatures) {
  return Check(content, signatures).error;
}

Verification Verifier::Check(std::string_view content, const Signatures& signatures) {
  std::string count = std::to_string(signatures.size());
  Verification result;
  const std::optional<Signature> sha256 = signatures.FirstOf(Digest::SHA256);
  const std::optional<Signature> sha1 = signatures.FirstOf(Digest::SHA1);
  // The SHA-1 signature covers the SHA-256 line as it stands in the file,
  // valid or not, so each line is checked on its own: with both, the SHA-1
  // one on the helper thread while this one checks the other. The two use
  // the key's objects of their own schemes only.
  std::string prefix;  // the SHA-256 line and LF, when there is one
  if (sha256) {
    prefix = sha256->ToString();
    prefix += '\n';
  }
  util::Error sha1Error;
  auto checkSha1 = [&] { sha1Error = verifyPieces(key_.get(), {prefix, content}, *sha1); };
  util::HelperThread::Job sha1Job;
  if (sha1 && sha256) {
    sha1Job = util::HelperThread::Shared().Start(checkSha1);
  } else if (sha1) {
    checkSha1();
  }
  if (sha256) {
    util::Error err = verifyPieces(key_.get(), {content}, *sha256);
    result.sha256 = err ? LineCheck::Invalid : LineCheck::Valid;
    if (err) result.error = util::Error::Wrap("sha256(" + count + ")", err);
  }
  sha1Job.Wait();
  if (sha1) {
    result.sha1 = sha1Error ? LineCheck::Invalid : LineCheck::Valid;
    if (sha1Error && !result.error) {
      result.error = util::Error::Wrap("sha1(" + count + ")", sha1Error);
    }
  }
  if (result.sha256 == LineCheck::Absent && result.sha1 == LineCheck::Absent) {
    result.error = util::Error::New("no signatures used");
  }
  return result;
}

int Verifier::Bits() const { return key_ == nullptr ? 0 : EVP_PKEY_get_bits(key_->key()); }

util::Error Verifier::VerifyPlainSHA512(std::string_view message, std::string_view signature) {
  if (key_ == nullptr) return util::Error::New("public key not initialized");
  return verifyDigest(key_.get(), internal::PlainSHA512(), {message}, signature);
}

std::string Verifier::KeyId() const {
  return key_ == nullptr ? "" : internal::KeyIdOf(key_->key());
}

}  // namespace sign
