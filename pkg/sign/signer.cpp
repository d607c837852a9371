/*
 * Loads a private key from a file or a PKCS#11 token and signs content with it. Load wraps either
 * kind of key in the KeyOperations that the signing methods share. SignMessage and Sign go through
 * signPieces, which turns down a missing key, empty data or an unknown hash, then digests, checks
 * the key size and signs. SignPlainSHA512 takes its own path and returns the bare signature value.
 */
#include "sign/signer.h"

#include <openssl/err.h>

#include "internal/key_operations.h"
#include "token_key.h"

namespace sign {

using internal::Pieces;
using internal::Scheme;
using internal::TotalSize;
namespace {

// "failed to sign: " and the library's reason for the latest failure.
util::Error signingError(std::string_view fallback) {
  // Peeking leaves the queue as it is until the message is built; clearing it below keeps this
  // reason out of a later failure's message.
  const char* reason = ERR_reason_error_string(ERR_peek_last_error());
  std::string message = "failed to sign: ";
  message += reason != nullptr ? std::string_view(reason) : fallback;
  ERR_clear_error();
  return util::Error::New(std::move(message));
}

util::Result<Signature> signPieces(internal::KeyOperations* key, Pieces pieces, Digest hash) {
  if (key == nullptr) return util::Error::New("private key not initialized");
  // The sum over all pieces counts, so an empty first piece is fine as long as another has bytes.
  if (TotalSize(pieces) == 0) return util::Error::New("not signing empty data");
  const Scheme* scheme = internal::SchemeOf(hash);
  if (scheme == nullptr) return util::Error::New("unknown hash type requested");

  util::Result<internal::MessageDigest> digest = key->DigestMessage(*scheme, pieces);
  if (!digest.ok()) return signingError("digest failed");
  // Checked here so that the reason reads the same with every library and
  // with a key in a token.
  if (key->Size() < scheme->minKeySize) {
    return util::Error::New("failed to sign: message too long for RSA key size");
  }
  util::Result<std::string> value = key->SignDigest(*scheme, digest->bytes, digest->size);
  if (!value.ok()) return value.error();
  return Signature{hash, std::string(scheme->tag), *std::move(value)};
}

}  // namespace

// A default-constructed or moved-from Signer holds no key: signing then returns an error and KeyId
// an empty string.
Signer::Signer() = default;
Signer::Signer(std::unique_ptr<internal::KeyOperations> key) : key_(std::move(key)) {}
Signer::Signer(Signer&&) noexcept = default;
Signer& Signer::operator=(Signer&&) noexcept = default;
Signer::~Signer() = default;

util::Result<Signer> Signer::Load(const std::string& keyFile, const std::string& passphrase) {
  // For a token the passphrase argument serves as the PIN.
  if (IsTokenUri(keyFile)) {
    util::Result<TokenSigningKey> key = OpenTokenSigningKey(keyFile, passphrase);
    if (!key.ok()) return key.error();
    return Signer(std::make_unique<internal::KeyOperations>(std::move(key->publicKey),
                                                            std::move(key->privateKey)));
  }
  util::Result<PKey> key = ReadPrivateKey(keyFile, passphrase);
  if (!key.ok()) return key.error();
  return Signer(std::make_unique<internal::KeyOperations>(*std::move(key),
                                                          internal::KeyOperations::Use::Sign));
}

util::Result<Signature> Signer::SignMessage(std::string_view input, Digest hash) {
  return signPieces(key_.get(), {input}, hash);
}

util::Result<std::string> Signer::SignPlainSHA512(std::string_view message) {
  if (key_ == nullptr) return util::Error::New("private key not initialized");
  // Unlike signPieces, this path accepts an empty message.
  const Scheme& scheme = internal::PlainSHA512();
  // Hashed here, whatever holds the key: a token signs the DigestInfo only.
  util::Result<internal::MessageDigest> digest = key_->DigestMessage(scheme, {message});
  if (!digest.ok()) return signingError("digest failed");
  if (key_->Size() < scheme.minKeySize) {
    return util::Error::New("failed to sign: message too long for RSA key size");
  }
  return key_->SignDigest(scheme, digest->bytes, digest->size);
}

std::string Signer::KeyId() const { return key_ == nullptr ? "" : internal::KeyIdOf(key_->key()); }

util::Result<Signatures> Signer::Sign(std::string_view content, bool sha1Only, bool sha256Only) {
  // Equal flags mean both signatures: false/false and true/true each give SHA-256 and then SHA-1.
  bool both = sha1Only == sha256Only;
  Signatures list;
  std::string line;  // the SHA-256 line and LF that the SHA-1 signature covers
  // SHA-256 must come first, since its finished line is input to the SHA-1 signature.
  if (both || sha256Only) {
    util::Result<Signature> sig = signPieces(key_.get(), {content}, Digest::SHA256);
    if (!sig.ok()) return sig.error();
    line = sig->ToString();
    line += '\n';
    list.push_back(*sig);
  }
  if (both || sha1Only) {
    // With sha1Only alone, line is still empty and the signature covers just the content.
    util::Result<Signature> sig = signPieces(key_.get(), {line, content}, Digest::SHA1);
    if (!sig.ok()) return sig.error();
    list.push_back(*sig);
  }
  return list;
}

}  // namespace sign
