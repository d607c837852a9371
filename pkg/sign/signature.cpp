#include "pkg/sign/sign.h"

#include <algorithm>

#include "pkg/util/hex.h"

namespace sign {
namespace {

// The digest kind named by a line's tag; None for any other tag.
Digest digestOfTag(std::string_view tag) {
  if (tag == kTagSHA1) return Digest::SHA1;
  if (tag == kTagSHA256) return Digest::SHA256;
  return Digest::None;
}

}  // namespace

std::string Signature::ToString() const {
  std::string line;
  line.reserve(2 + Name.size() + 2 * Bytes.size());
  line += '#';
  line += Name;
  line += ' ';
  line += util::HexEncode(Bytes);
  return line;
}

bool Signature::Equals(const Signature& other) const {
  return Hash == other.Hash && Name == other.Name && Bytes == other.Bytes;
}

bool Signatures::Equals(const Signatures& other) const {
  if (size() != other.size()) return false;
  // Each signature here needs some equal one in other; matches are not
  // paired off, so [X, X] equals [X, Y] but not the other way round.
  return std::all_of(begin(), end(), [&](const Signature& mine) {
    return std::any_of(other.begin(), other.end(),
                       [&](const Signature& theirs) { return mine.Equals(theirs); });
  });
}

std::pair<Signature, bool> Signatures::GetSignature(Digest hash) const {
  for (const Signature& s : list_) {
    if (s.Hash == hash) return {s.Copy(), true};
  }
  return {Signature(), false};
}

std::pair<Signature, Error> ParseSignature(std::string_view line) {
  if (line.empty()) return {Signature(), Error::New("no signature provided")};
  if (line.front() == '#') line.remove_prefix(1);

  size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    return {Signature(), Error::New("not signature provided (no space)")};
  }
  std::string_view tag = line.substr(0, space);
  std::string_view code = line.substr(space + 1);

  Digest hash = digestOfTag(tag);
  if (hash == Digest::None) {
    return {Signature(), Error::New("unknown signature type: " + std::string(tag))};
  }
  if (code.find(' ') != std::string_view::npos) {
    return {Signature(), Error::New("space not allowed in signature code")};
  }
  auto [bytes, err] = util::HexDecode(code);
  if (err) return {Signature(), Error::Wrap("error in signature", err)};

  return {Signature{hash, std::string(tag), std::move(bytes)}, Error()};
}

}  // namespace sign
