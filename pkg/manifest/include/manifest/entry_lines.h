// The entries of a manifest read where they stand in its text, so that a
// reader of a large release holds no copy of its paths beside the text.
#ifndef SEALWRIGHT_PKG_MANIFEST_ENTRY_LINES_H_
#define SEALWRIGHT_PKG_MANIFEST_ENTRY_LINES_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "manifest/format.h"

namespace manifest {

// One entry line, as views into the text.
struct EntryLine {
  std::string_view path;       // as util::PrintablePath prints it
  std::string_view hexDigest;  // the digest's 64 lower-case hex digits
  size_t at = 0;               // where the line begins among the entry lines
};

// The entry lines of a text that Parse or ParseInPlace accepted: the text
// from Parsed::entriesFrom to its end. The view must outlive this.
class EntryLines {
 public:
  // The shortest entry line: a path of one byte. No two lines begin closer
  // than this, so a mark per this many bytes tells every line apart.
  static constexpr size_t kMinLineSize =
      kEntryStart.size() + 1 + kEntryMiddle.size() + 2 * kDigestSize + 1;

  explicit EntryLines(std::string_view lines) : lines_(lines) {}

  // The line of printedPath, found by halving the lines, which stand in
  // byte order of their paths; nothing when none lists it.
  std::optional<EntryLine> Find(std::string_view printedPath) const;

  // The line that begins at at, which is 0 or just after a line feed.
  EntryLine At(size_t at) const;

  // Where the line after the one beginning at at begins; size() after the last.
  size_t Next(size_t at) const { return lines_.find('\n', at) + 1; }

  // The bytes of the entry lines, line feeds included.
  size_t size() const { return lines_.size(); }

 private:
  // The line from at to the line feed at end.
  EntryLine lineOf(size_t at, size_t end) const;

  std::string_view lines_;
};

}  // namespace manifest

#endif  // SEALWRIGHT_PKG_MANIFEST_ENTRY_LINES_H_
