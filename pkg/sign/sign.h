// Signature lines and signed files.
#ifndef SEALWRIGHT_PKG_SIGN_SIGN_H_
#define SEALWRIGHT_PKG_SIGN_SIGN_H_

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/util/buffer.h"
#include "pkg/util/error.h"
#include "pkg/util/file.h"
#include "pkg/util/result.h"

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

// The signature lines of a file, in file order. A file may carry millions
// of short lines, so they are held packed in one block of bytes rather than
// as one object each; reading them back yields Signature values.
class Signatures {
 public:
  // Walks the list in order, decoding one signature at each step.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Signature;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Signature;

    const_iterator() = default;
    Signature operator*() const;
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    friend class Signatures;
    const_iterator(std::string_view packed, size_t at) : packed_(packed), at_(at) {}
    std::string_view packed_;
    size_t at_ = 0;
  };

  Signatures() = default;
  Signatures(std::initializer_list<Signature> list);

  // True when both hold as many signatures and every signature of this list
  // has an equal one somewhere in other (matches are not paired off).
  bool Equals(const Signatures& other) const;

  // A copy of the first signature of kind hash, and whether there was one.
  std::pair<Signature, bool> GetSignature(Digest hash) const;

  void push_back(const Signature& s);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The signature at position i, found by walking the list from its start.
  Signature operator[](size_t i) const;
  const_iterator begin() const { return {packed_, 0}; }
  const_iterator end() const { return {packed_, packed_.size()}; }

 private:
  static constexpr size_t kAbsent = static_cast<size_t>(-1);

  // Each signature as one entry: a byte holding its kind and whether its
  // name differs from the kind's tag, the length of its bytes, the bytes,
  // then the name's length and the name when it differs. Lengths are
  // base-128 with a continuation bit. Equal signatures have equal entries.
  std::string packed_;
  size_t count_ = 0;
  size_t first_[3] = {kAbsent, kAbsent, kAbsent};  // entry of the first of each kind
};

// Parses one line without its line feed.
util::Result<Signature> ParseSignature(std::string_view line);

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

// A signed file as read: its leading signature lines and the content.
struct SignedFile {
  Content content;
  Signatures signatures;
};

// Splits the file at path into its leading signature lines and the content.
// Only a failure to read the file is an error.
util::Result<SignedFile> ReadSignedFile(const std::string& path);

// Writes the first SHA-1 and the first SHA-256 signature line of signatures,
// then content, as the whole file at path. The target is replaced whole or
// left as it was (see atomic_write.cpp for where that is not possible).
// With mustBe, path must still lead to that file (the one the content was
// read from); otherwise nothing is written and the error's reason is
// "file changed while being signed".
Error WriteSignedFile(const std::string& path, std::string_view content,
                      const Signatures& signatures, const util::FileId* mustBe = nullptr);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_SIGN_H_
