// Reading a manifest strictly: one form only, every line checked, the
// first fault reported with its line number.
#ifndef SEALWRIGHT_PKG_MANIFEST_PARSE_H_
#define SEALWRIGHT_PKG_MANIFEST_PARSE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "manifest/format.h"

namespace manifest {

// A manifest as read, and what its signature line holds.
struct Parsed {
  Manifest manifest;
  std::string signature;   // the signature's bytes
  size_t signedFrom = 0;   // where in the text the bytes the signature covers begin
  size_t entriesFrom = 0;  // where in the text the entry lines begin (its end when none)
};

// What is wrong with a manifest, and where.
struct ParseFault {
  size_t line = 0;  // from 1; 0 for the file as a whole
  std::string reason;
  bool operator==(const ParseFault&) const = default;
};

using ParseOutcome = std::variant<Parsed, ParseFault>;

// Reads text as a manifest. Any line out of the format, a header out of
// order, paths out of byte order or listed twice, a path that is empty,
// absolute, has an empty, "." or ".." element, holds a NUL, CR or LF or is
// not as util::PrintablePath prints it, a CR or NUL anywhere, a last line
// without its line feed, or more than kMaxSize bytes: the first such fault.
ParseOutcome Parse(std::string_view text);

// As Parse, with every line checked alike, but without copying the entries
// out: manifest.entries stays empty, and manifest::EntryLines reads them
// where they stand in text, from entriesFrom on.
ParseOutcome ParseInPlace(std::string_view text);

// "line N: reason", or the reason alone for the file as a whole.
std::string Describe(const ParseFault& fault);

}  // namespace manifest

#endif  // SEALWRIGHT_PKG_MANIFEST_PARSE_H_
