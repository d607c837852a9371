// The signed manifest of a release: its name, a sequence number that may
// only grow from one release to the next, the id of the key that signed it
// and the SHA-256 of every file it holds.
//
//   #TRUST-RSA-SHA512 <signature, lower-case hex>
//   sealwright-manifest 1
//   name <NAME>
//   sequence <N>
//   key <key id>
//   SHA256 (<path>) = <lower-case hex digest>
//
// The signature covers every byte after the first line. The SHA256 lines
// are `sha256sum --tag` lines.
#ifndef SEALWRIGHT_PKG_MANIFEST_FORMAT_H_
#define SEALWRIGHT_PKG_MANIFEST_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manifest {

inline constexpr std::string_view kSignatureTag = "#TRUST-RSA-SHA512 ";
inline constexpr std::string_view kFormatLine = "sealwright-manifest 1";
inline constexpr std::string_view kNameWord = "name ";
inline constexpr std::string_view kSequenceWord = "sequence ";
inline constexpr std::string_view kKeyWord = "key ";
inline constexpr std::string_view kEntryStart = "SHA256 (";
inline constexpr std::string_view kEntryMiddle = ") = ";

// A manifest longer than this is refused unread.
inline constexpr size_t kMaxSize = size_t{64} << 20;
inline constexpr size_t kMaxNameSize = 64;
inline constexpr uint64_t kMaxSequence = uint64_t{INT64_MAX};
inline constexpr size_t kKeyIdDigits = 64;
inline constexpr size_t kDigestSize = 32;

// A sequence as manifests and state files write it: a decimal integer from
// 0 to kMaxSequence without a sign or leading zeros; nullopt for any other
// text.
std::optional<uint64_t> ParseSequence(std::string_view text);

// One file of the release.
struct Entry {
  std::string path;    // relative to the tree, "/"-separated, as util::PrintablePath prints it
  std::string sha256;  // the 32 bytes of the digest of the file's bytes
  bool operator==(const Entry&) const = default;
};

struct Manifest {
  std::string name;
  uint64_t sequence = 0;
  std::string keyId;           // as sign::Verifier::KeyId gives it
  std::vector<Entry> entries;  // in byte order of path, each path once
  bool operator==(const Manifest&) const = default;
};

// Whether name is 1 to 64 characters from A-Za-z0-9._-.
bool IsValidName(std::string_view name);

// Every line after the signature line, each with its line feed: the bytes
// the signature covers. The caller keeps the entries in order.
std::string SignedText(const Manifest& manifest);

}  // namespace manifest

#endif  // SEALWRIGHT_PKG_MANIFEST_FORMAT_H_
