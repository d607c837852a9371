// The signature line format: "#<tag> <hex>" lines, one signature each, and
// the list of them that heads a signed file.
#ifndef SEALWRIGHT_PKG_SIGN_SIGNATURE_H_
#define SEALWRIGHT_PKG_SIGN_SIGNATURE_H_

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace sign {

// The digest kind of a signature; None only in the empty signature.
enum class Digest { None, SHA1, SHA256 };

inline constexpr std::string_view kTagSHA1 = "TRUSTED";
inline constexpr std::string_view kTagSHA256 = "TRUST-RSA-SHA256";

struct Signature {
  Digest hash = Digest::None;
  std::string name;   // the line's tag, without "#"
  std::string bytes;  // raw signature bytes

  // "#<name> <lower-case hex of bytes>", without a line feed.
  std::string ToString() const;
  // Equal in kind, name and every byte.
  bool operator==(const Signature&) const = default;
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
  // The list of the given signatures, in order.
  Signatures(std::initializer_list<Signature> list);

  // True when both hold as many signatures and every signature of this list
  // has an equal one somewhere in other. Matches are not paired off, so
  // [X, X] matches [X, Y] but not the other way round: that is how a run
  // decides that a file's signatures are unchanged, and it stays so.
  bool MatchesUnpaired(const Signatures& other) const;

  // The first signature of kind hash; nothing when there is none.
  std::optional<Signature> FirstOf(Digest hash) const;

  // Appends s at the end of the list.
  void push_back(const Signature& s);
  // How many signatures the list holds.
  size_t size() const { return count_; }
  // Whether the list holds none.
  bool empty() const { return count_ == 0; }
  // The signature at position i, found by walking the list from its start.
  Signature operator[](size_t i) const;
  // The list in order, decoding each signature as it is reached.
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

// Parses one line without its line feed: an optional "#", a known tag, one
// space and the hex of the bytes. The error names the first check failed.
util::Result<Signature> ParseSignature(std::string_view line);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_SIGNATURE_H_
