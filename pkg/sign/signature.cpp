#include "sign/signature.h"

#include "util/hex.h"

namespace sign {
namespace {

// The digest kind named by a line's tag; None for any other tag.
Digest digestOfTag(std::string_view tag) {
  if (tag == kTagSHA1) return Digest::SHA1;
  if (tag == kTagSHA256) return Digest::SHA256;
  return Digest::None;
}

// The head byte of a packed entry: the kind, and a flag for a name that is
// not the kind's own tag.
constexpr unsigned char kKindBits = 0x03;
constexpr unsigned char kOwnName = 0x80;

// The tag a signature of kind hash is written with; empty for None.
std::string_view tagOf(Digest hash) {
  switch (hash) {
    case Digest::SHA1:
      return kTagSHA1;
    case Digest::SHA256:
      return kTagSHA256;
    case Digest::None:
      break;
  }
  return {};
}

// n in seven-bit groups, lowest first, each but the last with the high bit.
void appendLength(std::string& out, size_t n) {
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7f) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

size_t readLength(std::string_view packed, size_t* at) {
  size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(packed[(*at)++]);
    n |= static_cast<size_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) return n;
  }
}

// The entry at at, which *at is moved past; out, when given, receives it.
void readEntry(std::string_view packed, size_t* at, Signature* out) {
  const auto head = static_cast<unsigned char>(packed[(*at)++]);
  const auto hash = static_cast<Digest>(head & kKindBits);
  const size_t bytesSize = readLength(packed, at);
  const std::string_view bytes = packed.substr(*at, bytesSize);
  *at += bytesSize;
  std::string_view name = tagOf(hash);
  if ((head & kOwnName) != 0) {
    const size_t nameSize = readLength(packed, at);
    name = packed.substr(*at, nameSize);
    *at += nameSize;
  }
  if (out != nullptr) *out = Signature{hash, std::string(name), std::string(bytes)};
}

// The entry that starts at at, as bytes.
std::string_view entryAt(std::string_view packed, size_t at) {
  size_t end = at;
  readEntry(packed, &end, nullptr);
  return packed.substr(at, end - at);
}

}  // namespace

std::string Signature::ToString() const {
  std::string line;
  line.reserve(2 + name.size() + 2 * bytes.size());
  line += '#';
  line += name;
  line += ' ';
  line += util::HexEncode(bytes);
  return line;
}

Signature Signatures::const_iterator::operator*() const {
  Signature s;
  size_t at = at_;
  readEntry(packed_, &at, &s);
  return s;
}

Signatures::const_iterator& Signatures::const_iterator::operator++() {
  readEntry(packed_, &at_, nullptr);
  return *this;
}

Signatures::Signatures(std::initializer_list<Signature> list) {
  for (const Signature& s : list) push_back(s);
}

void Signatures::push_back(const Signature& s) {
  const auto kind = static_cast<unsigned char>(s.hash);
  size_t& first = first_[kind];
  if (first == kAbsent) first = packed_.size();
  const bool ownName = s.name != tagOf(s.hash);
  packed_ += static_cast<char>(kind | (ownName ? kOwnName : 0));
  appendLength(packed_, s.bytes.size());
  packed_ += s.bytes;
  if (ownName) {
    appendLength(packed_, s.name.size());
    packed_ += s.name;
  }
  ++count_;
}

Signature Signatures::operator[](size_t i) const {
  const_iterator it = begin();
  while (i-- > 0) ++it;
  return *it;
}

bool Signatures::MatchesUnpaired(const Signatures& other) const {
  if (size() != other.size()) return false;
  // Each signature here needs some equal one in other; matches are not
  // paired off, so [X, X] equals [X, Y] but not the other way round. Equal
  // signatures have equal entries, so entries are compared as bytes.
  for (size_t mine = 0; mine < packed_.size();) {
    const std::string_view entry = entryAt(packed_, mine);
    mine += entry.size();
    bool found = false;
    for (size_t theirs = 0; !found && theirs < other.packed_.size();) {
      const std::string_view candidate = entryAt(other.packed_, theirs);
      theirs += candidate.size();
      found = candidate == entry;
    }
    if (!found) return false;
  }
  return true;
}

std::optional<Signature> Signatures::FirstOf(Digest hash) const {
  const size_t first = first_[static_cast<size_t>(hash)];
  if (first == kAbsent) return std::nullopt;
  Signature s;
  size_t at = first;
  readEntry(packed_, &at, &s);
  return s;
}

util::Result<Signature> ParseSignature(std::string_view line) {
  if (line.empty()) return util::Error::New("no signature provided");
  if (line.front() == '#') line.remove_prefix(1);

  size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    // "not signature provided" as it has always read: stored logs, scripts
    // and peers match on the exact text, so it must not be corrected.
    return util::Error::New("not signature provided (no space)");
  }
  std::string_view tag = line.substr(0, space);
  std::string_view code = line.substr(space + 1);

  Digest hash = digestOfTag(tag);
  if (hash == Digest::None) {
    return util::Error::New("unknown signature type: " + std::string(tag));
  }
  if (code.find(' ') != std::string_view::npos) {
    return util::Error::New("space not allowed in signature code");
  }
  util::Result<std::string> bytes = util::HexDecode(code);
  if (!bytes.ok()) return util::Error::Wrap("error in signature", bytes.error());

  return Signature{hash, std::string(tag), *std::move(bytes)};
}

}  // namespace sign
