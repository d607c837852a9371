// A search for a line pattern that asks RE2 only about the neighbourhood of
// the literals every match contains, found first at memory speed. The
// recognisers of audit and plugin content are each a pattern and three small
// rules given to MatchesNearLiterals.
//
// Example: lines that begin, after optional white space, with "go" and then
// "(" after more optional white space:
//
//   const RE2& goCall = *new RE2(R"((?m)^\s*go\s*\()", util::LinePatternOptions());
//
//   bool IsGoCall(std::string_view content) {
//     return util::MatchesNearLiterals<1>(
//         goCall, content,
//         // Where "go" may begin, among the 16 positions from p; this reads
//         // bytes p to p + 15 + 1, 1 being the <1> above.
//         [](const char* p) {
//           return (util::LoadBlock(p) == 'g') & (util::LoadBlock(p + 1) == 'o');
//         },
//         // The length of the literal that rest begins with, or 0.
//         [](std::string_view rest) -> size_t { return rest.starts_with("go") ? 2 : 0; },
//         // Where a match through the literal found must have ended: past
//         // the white space after it and the one byte that follows.
//         [](std::string_view content, util::Literal go) {
//           size_t end = go.at + go.length;
//           while (end < content.size() && util::IsPatternSpace(content[end])) ++end;
//           return end < content.size() ? end + 1 : end;
//         });
//   }
//
// Why that gives the answer of one search over the whole content: every match
// is "^", white space and then text that begins with a literal at some
// position `at`, and the scan below finds every position where a literal
// begins. The match begins at a line start within the white space before
// `at`, or right at its start, so it begins at or after `start`, where that
// white space begins; when no line begins there, no match goes through this
// literal (LineBeginsBefore). The recogniser's window rule says where the
// match must have ended by. RE2, given the whole content as context, treats
// "^" at the window's start exactly as in a search of the whole content, and
// the patterns have no "$" or "\b" that the window's end could change. So a
// match lies wholly within the window of its literal, and a match within a
// window is one in the whole content.
#ifndef SEALWRIGHT_PKG_UTIL_LINE_LITERAL_SEARCH_H_
#define SEALWRIGHT_PKG_UTIL_LINE_LITERAL_SEARCH_H_

#include <re2/re2.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/byte_blocks.h"
#include "util/line_pattern.h"

namespace util {

// A literal found in the content: where it begins and how long it is.
struct Literal {
  size_t at;
  size_t length;
};

// The first literal beginning at or after from, at = npos when there is none.
// candidates(p) marks, among the 16 positions from p, where a literal may
// begin, reading bytes p to p + 15 + kReach only; literalAt(rest) is the
// length of the literal that rest begins with, or 0, and is the whole test: the
// last few bytes are tried with it alone. Give both as lambdas, not as
// function names: each lambda is a type of its own, so the template is
// instantiated for it and the rule is compiled into the loop, where a
// function's name would be a pointer the loop may have to call.
// literalAt runs at every candidate: a length test and a memcmp cost less
// there than std::string_view::starts_with, which measured a tenth slower on
// content thick with candidates.
template <size_t kReach, typename Candidates, typename LiteralAt>
inline Literal NextLiteral(std::string_view text, size_t from, Candidates candidates,
                           LiteralAt literalAt) {
  const char* bytes = text.data();
  const size_t size = text.size();
  size_t at = from;
  // Two blocks a step: one test of both for "nothing here" is what most of
  // the content costs.
  constexpr size_t kStep = 32;
  for (; at <= size && size - at >= kStep + kReach; at += kStep) {
    const Mask low = candidates(bytes + at), high = candidates(bytes + at + 16);
    if (!AnySet(low | high)) continue;
    for (uint32_t hits = BitsOf(low) | BitsOf(high) << 16; hits != 0; hits &= hits - 1) {
      const size_t i = at + std::countr_zero(hits);
      if (const size_t length = literalAt(std::string_view(bytes + i, size - i)); length != 0)
        return {i, length};
    }
  }
  for (; at < size; ++at) {
    if (const size_t length = literalAt(std::string_view(bytes + at, size - at)); length != 0)
      return {at, length};
  }
  return {std::string_view::npos, 0};
}

// Whether pattern matches somewhere in content, given that every match is
// "^", white space and text that begins with a literal (candidates and
// literalAt as for NextLiteral), and that a match through a literal ends at or
// before windowEnd(content, literal). See the top of this file for why the
// answer is that of one search over the whole content.
template <size_t kReach, typename Candidates, typename LiteralAt, typename WindowEnd>
inline bool MatchesNearLiterals(const RE2& pattern, std::string_view content, Candidates candidates,
                                LiteralAt literalAt, WindowEnd windowEnd) {
  const re2::StringPiece text(content.data(), content.size());
  for (Literal found = NextLiteral<kReach>(content, 0, candidates, literalAt);
       found.at != std::string_view::npos;
       found = NextLiteral<kReach>(content, found.at + 1, candidates, literalAt)) {
    size_t start = found.at;
    if (!LineBeginsBefore(content, &start)) continue;
    if (pattern.Match(text, start, windowEnd(content, found), RE2::UNANCHORED, nullptr, 0))
      return true;
  }
  return false;
}

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_LINE_LITERAL_SEARCH_H_
