// The signature engine: signature lines and signed files, key loading,
// signing and verification.
#ifndef SEALWRIGHT_PKG_SIGN_SIGN_H_
#define SEALWRIGHT_PKG_SIGN_SIGN_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "pkg/util/buffer.h"
#include "pkg/util/error.h"
#include "pkg/util/file.h"

namespace sign {

using util::Error;

// The digest kind of a signature; None only in the empty signature.
enum class Digest { None, SHA1, SHA256 };

inline constexpr std::string_view kTagSHA1 = "TRUSTED";
inline constexpr std::string_view kTagSHA256 = "TRUST-RSA-SHA256";

struct Signature {
  Digest Hash = Digest::None;
  std::string Name;   // the line's tag, without "#"
  std::string Bytes;  // raw signature bytes

  // "#<Name> <lower-case hex of Bytes>", without a line feed.
  std::string ToString() const;
  bool Equals(const Signature& other) const;
  Signature Copy() const { return *this; }
};

class Signatures {
 public:
  Signatures() = default;
  Signatures(std::initializer_list<Signature> list) : list_(list) {}

  // True when both hold as many signatures and every signature of this list
  // has an equal one somewhere in other (matches are not paired off).
  bool Equals(const Signatures& other) const;

  // A copy of the first signature of kind hash, and whether there was one.
  std::pair<Signature, bool> GetSignature(Digest hash) const;

  void push_back(Signature s) { list_.push_back(std::move(s)); }
  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const Signature& operator[](size_t i) const { return list_[i]; }
  std::vector<Signature>::const_iterator begin() const { return list_.begin(); }
  std::vector<Signature>::const_iterator end() const { return list_.end(); }

 private:
  std::vector<Signature> list_;
};

// Parses one line without its line feed.
std::pair<Signature, Error> ParseSignature(std::string_view line);

// A file read whole: the bytes below its leading signature lines, and which
// file they came from. Moving it keeps content() valid; no bytes are copied.
class Content {
 public:
  Content() = default;
  Content(util::Buffer file, size_t offset, util::FileId source = {})
      : file_(std::move(file)), offset_(offset), source_(source) {}
  std::string_view view() const { return file_.view().substr(offset_); }
  const util::FileId& source() const { return source_; }

 private:
  util::Buffer file_;
  size_t offset_ = 0;
  util::FileId source_;
};

// Splits the file at path into its leading signature lines and the content.
// Only a failure to read the file is an error.
std::tuple<Content, Signatures, Error> ReadSignedFile(const std::string& path);

// Writes the first SHA-1 and the first SHA-256 signature line of signatures,
// then content, as the whole file at path. The target is replaced whole or
// left as it was (see atomic_write.cpp for where that is not possible).
// With mustBe, path must still lead to that file (the one the content was
// read from); otherwise nothing is written and the error's reason is
// "file changed while being signed".
Error WriteSignedFile(const std::string& path, std::string_view content,
                      const Signatures& signatures, const util::FileId* mustBe = nullptr);

// Loads the RSA private key for signing. passphrase is the text given on the
// command line: the passphrase itself, or the name of a file holding it.
Error LoadPrivateKey(const std::string& keyFile, const std::string& passphrase);

// Loads the RSA public key for verification.
Error LoadPublicKey(const std::string& keyFile);

// Signs input followed by its 4-byte big-endian length.
std::pair<Signature, Error> ComputeSignature(std::string_view input, Digest hash);

// The signatures of one file: SHA-256 over the content, then SHA-1 over the
// SHA-256 line, a line feed and the content; the flags select one kind only.
std::pair<Signatures, Error> ComputeSignatures(std::string_view content, bool sha1Only,
                                               bool sha256Only);

// Checks signature against input followed by its length.
Error VerifySignature(std::string_view input, const Signature& signature);

// Checks the first SHA-256 and the first SHA-1 signature of a file.
Error VerifySignatures(std::string_view content, const Signatures& signatures);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_SIGN_H_
