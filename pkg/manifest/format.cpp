#include "manifest/format.h"

#include "util/hex.h"

namespace manifest {

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameSize) return false;
  for (char c : name) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string SignedText(const Manifest& manifest) {
  std::string text;
  // A line is the path, the digest's 64 digits and 12 bytes of frame.
  size_t size = 128;
  for (const Entry& entry : manifest.entries) size += entry.path.size() + 80;
  text.reserve(size);
  text.append(kFormatLine).append("\n");
  text.append(kNameWord).append(manifest.name).append("\n");
  text.append(kSequenceWord).append(std::to_string(manifest.sequence)).append("\n");
  text.append(kKeyWord).append(manifest.keyId).append("\n");
  for (const Entry& entry : manifest.entries) {
    text.append(kEntryStart).append(entry.path).append(kEntryMiddle);
    // The digits made apart and appended a digest's worth at a time: a
    // string of them per entry would cost an allocation per file, and a
    // digit at a time a check of the text's room per digit.
    const std::string_view digest = entry.sha256;
    for (size_t from = 0; from < digest.size(); from += kDigestSize) {
      char digits[2 * kDigestSize];
      size_t at = 0;
      for (char byte : digest.substr(from, kDigestSize)) {
        const auto b = static_cast<unsigned char>(byte);
        digits[at++] = util::kHexDigits[b >> 4];
        digits[at++] = util::kHexDigits[b & 15];
      }
      text.append(digits, at);
    }
    text += '\n';
  }
  return text;
}

std::optional<uint64_t> ParseSequence(std::string_view text) {
  if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > kMaxSequence) return std::nullopt;
  return value;
}

}  // namespace manifest
