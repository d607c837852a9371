// The manifest's reader against a line-by-line reading with regular
// expressions written from the format alone: both accept the same texts,
// refuse the others at the same line, and what is accepted is written back
// to the very bytes it was read from. Read in place, the same texts pass
// and fail alike, and its entry lines find every entry and nothing else.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "manifest/entry_lines.h"
#include "manifest/format.h"
#include "manifest/parse.h"
#include "scratch.h"
#include "util/hex.h"
#include "util/printable.h"

namespace {

using fuzzing::Check;

// Whether the path, read back from its printed form, has only elements a
// release may hold.
bool pathAllowed(std::string_view printed) {
  // The printed form has a fuzzer of its own; this one leans on it.
  std::optional<std::string> path = util::ReadPrintedPath(printed);
  if (!path || path->empty() || (*path)[0] == '/') return false;
  for (char c : *path) {
    if (c == '\0' || c == '\r' || c == '\n') return false;
  }
  std::string element;
  std::string rest = *path + "/";
  for (char c : rest) {
    if (c != '/') {
      element += c;
      continue;
    }
    if (element.empty() || element == "." || element == "..") return false;
    element.clear();
  }
  return true;
}

bool sequenceAllowed(const std::string& digits) {
  // No leading zeros, so the longer number is the larger.
  const std::string max = "9223372036854775807";
  return digits.size() < max.size() || (digits.size() == max.size() && digits <= max);
}

// The number of the first line that breaks the format (0 for the whole
// file), or nothing when the text is a manifest.
std::optional<size_t> firstBadLine(std::string_view text) {
  static const RE2 signature("#TRUST-RSA-SHA512 (?:[0-9a-f]{2})+");
  static const RE2 format("sealwright-manifest 1");
  static const RE2 name("name [A-Za-z0-9._-]{1,64}");
  static const RE2 sequence("sequence (0|[1-9][0-9]{0,18})");
  static const RE2 key("key [0-9a-f]{64}");
  static const RE2 entry("SHA256 \\((.*)\\) = [0-9a-f]{64}");
  if (text.size() > manifest::kMaxSize) return 0;
  size_t number = 0;
  std::string previous;
  bool first = true;
  size_t start = 0;
  while (start < text.size()) {
    ++number;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return number;
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.find('\r') != std::string_view::npos || line.find('\0') != std::string_view::npos) {
      return number;
    }
    std::string digits;
    std::string path;
    switch (number) {
      case 1:
        if (!RE2::FullMatch(line, signature)) return number;
        break;
      case 2:
        if (!RE2::FullMatch(line, format)) return number;
        break;
      case 3:
        if (!RE2::FullMatch(line, name)) return number;
        break;
      case 4:
        if (!RE2::FullMatch(line, sequence, &digits) || !sequenceAllowed(digits)) return number;
        break;
      case 5:
        if (!RE2::FullMatch(line, key)) return number;
        break;
      default:
        if (!RE2::FullMatch(line, entry, &path) || !pathAllowed(path)) return number;
        if (!first && path <= previous) return number;
        previous = path;
        first = false;
        break;
    }
  }
  if (number < 5) return number + 1;
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  manifest::ParseOutcome outcome = manifest::Parse(text);
  manifest::ParseOutcome inPlace = manifest::ParseInPlace(text);
  std::optional<size_t> bad = firstBadLine(text);
  if (const auto* fault = std::get_if<manifest::ParseFault>(&outcome)) {
    Check(bad.has_value(), "a manifest refused");
    Check(bad && *bad == fault->line, "refused at another line");
    Check(!fault->reason.empty(), "refused without a reason");
    const auto* same = std::get_if<manifest::ParseFault>(&inPlace);
    Check(same != nullptr && *same == *fault, "read in place, refused otherwise");
    return 0;
  }
  Check(!bad.has_value(), "a text out of the format accepted");
  const manifest::Parsed& parsed = std::get<manifest::Parsed>(outcome);
  std::string line =
      std::string(manifest::kSignatureTag) + util::HexEncode(parsed.signature) + "\n";
  Check(parsed.signedFrom == line.size(), "the signed bytes start elsewhere");
  Check(line + manifest::SignedText(parsed.manifest) == text, "written back differently");

  const auto* header = std::get_if<manifest::Parsed>(&inPlace);
  Check(header != nullptr, "accepted, but refused read in place");
  if (header == nullptr) return 0;
  Check(header->manifest.entries.empty(), "read in place, entries copied out");
  Check(header->manifest.name == parsed.manifest.name &&
            header->manifest.sequence == parsed.manifest.sequence &&
            header->manifest.keyId == parsed.manifest.keyId &&
            header->signature == parsed.signature && header->signedFrom == parsed.signedFrom,
        "read in place, the header differs");
  const manifest::EntryLines lines(text.substr(header->entriesFrom));
  size_t count = 0;
  for (size_t at = 0; at < lines.size(); at = lines.Next(at), ++count) {
    Check(count < parsed.manifest.entries.size(), "more entry lines than entries");
    if (count >= parsed.manifest.entries.size()) return 0;
    const manifest::Entry& entry = parsed.manifest.entries[count];
    const manifest::EntryLine read = lines.At(at);
    Check(read.path == entry.path && read.hexDigest == util::HexEncode(entry.sha256),
          "an entry line reads otherwise");
    std::optional<manifest::EntryLine> found = lines.Find(entry.path);
    Check(found && found->at == at, "an entry not found at its line");
    // Just beside a listed path, where no other entry stands.
    const std::string after = entry.path + '\x01';
    const bool nextIs = count + 1 < parsed.manifest.entries.size() &&
                        parsed.manifest.entries[count + 1].path == after;
    Check(nextIs || !lines.Find(after), "a path found that no entry lists");
  }
  Check(count == parsed.manifest.entries.size(), "fewer entry lines than entries");
  return 0;
}
