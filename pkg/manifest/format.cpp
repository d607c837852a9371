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
    text.append(util::HexEncode(entry.sha256)).append("\n");
  }
  return text;
}

}  // namespace manifest
