#include "manifest/entry_lines.h"

namespace manifest {

EntryLine EntryLines::lineOf(size_t at, size_t end) const {
  // The digest's width fixes where the path ends, whatever it holds.
  const size_t pathEnd = end - kEntryMiddle.size() - 2 * kDigestSize;
  const size_t pathStart = at + kEntryStart.size();
  return {lines_.substr(pathStart, pathEnd - pathStart),
          lines_.substr(end - 2 * kDigestSize, 2 * kDigestSize), at};
}

EntryLine EntryLines::At(size_t at) const { return lineOf(at, lines_.find('\n', at)); }

std::optional<EntryLine> EntryLines::Find(std::string_view printedPath) const {
  // [low, high) holds whole lines: each bound is 0, just after a line
  // feed, or the end.
  size_t low = 0, high = lines_.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    // The line holding middle; the byte before low is a line feed, so
    // the search back stops at low at the latest (npos + 1 is 0).
    const size_t at = middle == low ? low : lines_.rfind('\n', middle - 1) + 1;
    const size_t end = lines_.find('\n', at);
    const EntryLine line = lineOf(at, end);
    if (printedPath == line.path) return line;
    if (printedPath < line.path) {
      high = at;
    } else {
      low = end + 1;
    }
  }
  return std::nullopt;
}

}  // namespace manifest
