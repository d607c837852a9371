/*
 * Splits a manifest's text at its line feeds and hands each line to a small state machine, which
 * takes the five header lines in one fixed order and then entry lines until the text ends. A line
 * that passes moves the state on; the first fault stops the read and comes back with its line
 * number. Parse and ParseInPlace share this path and its checks and differ only in whether the
 * entries are copied out. The offsets recorded on the way tell later readers where the signed
 * bytes and the entry lines begin in the same text.
 */
#include "manifest/parse.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "util/hex.h"
#include "util/printable.h"

namespace manifest {
namespace {

// The header lines in their order, then the entries.
enum class Expect { Signature, Format, Name, Sequence, Key, Entry };

// Lower-case hex only: the writer's form is the only one.
bool isLowerHex(std::string_view text) {
  // An empty text passes, so each caller checks the length itself.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The header a line begins with, for saying that it stands in the wrong
// place; empty when it begins with none.
std::string_view headerWord(std::string_view line) {
  // These constants end in a space, which the comparison includes and the result drops: "name x"
  // gives "name", "names x" matches nothing.
  for (std::string_view word : {kNameWord, kSequenceWord, kKeyWord}) {
    if (line.substr(0, word.size()) == word) return word.substr(0, word.size() - 1);
  }
  // Matched whole, so "sealwright-manifest 2" gives no word and is reported as a plain "expected
  // ...", not as out of order.
  if (line == kFormatLine) return "sealwright-manifest";
  if (line.substr(0, kEntryStart.size()) == kEntryStart) return "SHA256";
  if (line.substr(0, kSignatureTag.size()) == kSignatureTag) return "#TRUST-RSA-SHA512";
  return "";
}

std::string expected(Expect expect) {
  switch (expect) {
    case Expect::Signature:
      return "'#TRUST-RSA-SHA512 <signature>'";
    case Expect::Format:
      return "'sealwright-manifest 1'";
    case Expect::Name:
      return "'name <NAME>'";
    case Expect::Sequence:
      return "'sequence <N>'";
    case Expect::Key:
      return "'key <key id>'";
    case Expect::Entry:
      return "'SHA256 (<path>) = <digest>'";
  }
  return "";
}

// Why line is not the line expected.
std::string misplaced(std::string_view line, Expect expect) {
  std::string_view word = headerWord(line);
  // A malformed entry may still begin with "SHA256 (". Where an entry is due, that line is out of
  // form, not out of order.
  bool elsewhere = !word.empty() && !(expect == Expect::Entry && word == "SHA256");
  if (elsewhere)
    return "'" + std::string(word) + "' line out of order, expected " + expected(expect);
  return "expected " + expected(expect);
}

// What is wrong with the path of an entry, as printed; nothing when it is
// a path the manifest may list.
std::optional<std::string> pathFault(std::string_view printed) {
  // Most paths print as they are and need no reading back: no copy of
  // them is made.
  std::optional<std::string> decoded;
  // May come to view decoded, which is declared outside the branch so that it lives as long as the
  // view.
  std::string_view path = printed;
  if (!util::PrintsAsItIs(printed)) {
    decoded = util::ReadPrintedPath(printed);
    if (!decoded) return "path not in printed form";
    path = *decoded;
  }
  if (path.empty()) return "empty path";
  if (path.front() == '/') return "absolute path";
  // The reader refuses raw NUL and CR and splits at LF before this is called, so one found here
  // came from reading an escape back.
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return c == '\0' || c == '\r' || c == '\n'; })) {
    return "NUL, CR or LF in a path";
  }
  std::string_view rest = path;
  // The last element is checked before the loop ends, so a trailing slash fails as well: "a/"
  // yields "a", then an empty element.
  for (;;) {
    size_t slash = rest.find('/');
    std::string_view element = rest.substr(0, slash);
    if (element.empty()) return "empty path element";
    if (element == "." || element == "..") return "'" + std::string(element) + "' path element";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::nullopt;
}

// Holds the state between lines: expect_ is the line due next, and a handler advances it only once
// its line has passed. Lines must come in text order, and after a fault the reader is dropped with
// whatever it had gathered.
class Reader {
 public:
  // With keepEntries, each entry is copied into the manifest.
  explicit Reader(bool keepEntries) : keepEntries_(keepEntries) {}

  // The fault of line, which starts at offset start of the text; nothing
  // when it is read.
  std::optional<std::string> Line(std::string_view line, size_t start) {
    switch (expect_) {
      case Expect::Signature:
        return signature(line, start);
      case Expect::Format:
        if (line != kFormatLine) return misplaced(line, expect_);
        expect_ = Expect::Name;
        return std::nullopt;
      case Expect::Name:
        return name(line);
      case Expect::Sequence:
        return sequence(line);
      case Expect::Key:
        // Recorded here because key is not given start. Without entries this equals the text's
        // size.
        parsed_.entriesFrom = start + line.size() + 1;
        return key(line);
      case Expect::Entry:
        return entry(line);
    }
    return std::nullopt;
  }

  // The fault of a text that ended here; nothing when it is whole.
  std::optional<std::string> End() const {
    // Entry is the last state and is never left, so a manifest listing no files is whole too.
    if (expect_ == Expect::Entry) return std::nullopt;
    return "manifest ends early, expected " + expected(expect_);
  }

  Parsed Take() { return std::move(parsed_); }

 private:
  std::optional<std::string> signature(std::string_view line, size_t start) {
    if (line.substr(0, kSignatureTag.size()) != kSignatureTag) return misplaced(line, expect_);
    std::string_view hex = line.substr(kSignatureTag.size());
    if (hex.empty() || hex.size() % 2 != 0 || !isLowerHex(hex)) {
      return "signature must be an even number of lower-case hex digits";
    }
    util::Result<std::string> bytes = util::HexDecode(hex);
    if (!bytes.ok()) return "signature must be an even number of lower-case hex digits";
    parsed_.signature = *std::move(bytes);
    // Steps over the line feed: a signature line at 0 with 4 digits is 18 + 4 = 22 bytes, so the
    // signed bytes begin at 23.
    parsed_.signedFrom = start + line.size() + 1;
    expect_ = Expect::Format;
    return std::nullopt;
  }

  std::optional<std::string> name(std::string_view line) {
    if (line.substr(0, kNameWord.size()) != kNameWord) return misplaced(line, expect_);
    std::string_view name = line.substr(kNameWord.size());
    if (!IsValidName(name)) return "name must be 1 to 64 characters from A-Za-z0-9._-";
    parsed_.manifest.name = name;
    expect_ = Expect::Sequence;
    return std::nullopt;
  }

  std::optional<std::string> sequence(std::string_view line) {
    if (line.substr(0, kSequenceWord.size()) != kSequenceWord) return misplaced(line, expect_);
    std::optional<uint64_t> value = ParseSequence(line.substr(kSequenceWord.size()));
    if (!value) return "sequence must be a decimal integer from 0 to 9223372036854775807";
    parsed_.manifest.sequence = *value;
    expect_ = Expect::Key;
    return std::nullopt;
  }

  std::optional<std::string> key(std::string_view line) {
    if (line.substr(0, kKeyWord.size()) != kKeyWord) return misplaced(line, expect_);
    std::string_view id = line.substr(kKeyWord.size());
    if (id.size() != kKeyIdDigits || !isLowerHex(id)) {
      return "key id must be 64 lower-case hex digits";
    }
    parsed_.manifest.keyId = id;
    expect_ = Expect::Entry;
    return std::nullopt;
  }

  std::optional<std::string> entry(std::string_view line) {
    // The digest's width fixes where the path ends, whatever it holds.
    constexpr size_t kTail = kEntryMiddle.size() + 2 * kDigestSize;
    // The length test must precede the subtraction, which would wrap on a short line. The least
    // that passes is 8 + 68 = 76 bytes, whose empty path is refused below.
    if (line.substr(0, kEntryStart.size()) != kEntryStart ||
        line.size() < kEntryStart.size() + kTail ||
        line.substr(line.size() - kTail, kEntryMiddle.size()) != kEntryMiddle) {
      return misplaced(line, expect_);
    }
    std::string_view hex = line.substr(line.size() - 2 * kDigestSize);
    if (!isLowerHex(hex)) return "digest must be 64 lower-case hex digits";
    std::string_view path =
        line.substr(kEntryStart.size(), line.size() - kTail - kEntryStart.size());
    if (std::optional<std::string> fault = pathFault(path)) return fault;
    // Printed forms are compared, not decoded ones. As paths must strictly rise, a repeat can only
    // pass as a neighbour or a step back, so one remembered path is enough. EntryLines::Find
    // relies on this order to halve its range.
    if (previous_) {
      if (path == *previous_) return "duplicate path";
      if (path < *previous_) return "paths out of byte order";
    }
    // A view into the text, not a copy, set before the return below so that order is checked in
    // both modes.
    previous_ = path;
    if (!keepEntries_) return std::nullopt;
    util::Result<std::string> digest = util::HexDecode(hex);
    if (!digest.ok()) return "digest must be 64 lower-case hex digits";
    parsed_.manifest.entries.push_back({std::string(path), *std::move(digest)});
    return std::nullopt;
  }

  const bool keepEntries_;
  Expect expect_ = Expect::Signature;
  // The path of the entry line before, in the text.
  std::optional<std::string_view> previous_;
  Parsed parsed_;
};

ParseOutcome read(std::string_view text, bool keepEntries) {
  if (text.size() > kMaxSize) return ParseFault{0, "manifest larger than 64 MiB"};
  Reader reader(keepEntries);
  size_t number = 0;
  // The final line feed starts no further line, but an empty line between two others is passed on
  // and refused.
  for (size_t start = 0; start < text.size();) {
    ++number;
    size_t end = text.find('\n', start);
    // Refused even if the line is otherwise complete; EntryLines needs a line feed to find where
    // each line ends.
    if (end == std::string_view::npos) return ParseFault{number, "no line feed at the end"};
    std::string_view line = text.substr(start, end - start);
    if (line.find('\r') != std::string_view::npos) return ParseFault{number, "CR in the line"};
    if (line.find('\0') != std::string_view::npos) return ParseFault{number, "NUL in the line"};
    if (std::optional<std::string> fault = reader.Line(line, start)) {
      return ParseFault{number, *std::move(fault)};
    }
    start = end + 1;
  }
  if (std::optional<std::string> fault = reader.End()) {
    // Points at the line that should have come next: 4 after three good lines, 1 for an empty
    // text.
    return ParseFault{number + 1, *std::move(fault)};
  }
  return reader.Take();
}

}  // namespace

ParseOutcome Parse(std::string_view text) { return read(text, true); }

ParseOutcome ParseInPlace(std::string_view text) { return read(text, false); }

std::string Describe(const ParseFault& fault) {
  if (fault.line == 0) return fault.reason;
  return "line " + std::to_string(fault.line) + ": " + fault.reason;
}

}  // namespace manifest
