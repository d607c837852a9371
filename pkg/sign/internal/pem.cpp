#include "internal/pem.h"

#include "internal/white_space.h"

namespace sign::internal {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

// Removes the first line from rest and returns it without its end. Only LF
// or CR LF end a line: any other CR is text on the line.
std::string_view takeLine(std::string_view& rest) {
  size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// A line without its trailing blanks.
std::string_view trimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes padded standard Base64, skipping line breaks, spaces and tabs;
// nothing for text that is no such Base64.
std::optional<SecretBytes> decodeBase64(std::string_view text) {
  SecretBytes digits(text.size());
  size_t n = 0;
  for (char c : text) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') digits.data()[n++] = c;
  }
  if (n % 4 != 0) return std::nullopt;

  SecretBytes bytes(n / 4 * 3);
  size_t size = 0;
  const unsigned char* in = digits.data();
  for (size_t i = 0; i < n; i += 4) {
    bool last = i + 4 == n;
    // "=" may only pad the last group, as its last one or two characters.
    int pad = 0;
    if (last && in[i + 3] == '=') pad = in[i + 2] == '=' ? 2 : 1;
    unsigned int group = 0;
    for (int j = 0; j < 4; ++j) {
      int v = j < 4 - pad ? base64Value(in[i + j]) : 0;
      if (v < 0) return std::nullopt;
      group = group << 6 | static_cast<unsigned int>(v);
    }
    bytes.data()[size++] = static_cast<unsigned char>(group >> 16);
    if (pad < 2) bytes.data()[size++] = static_cast<unsigned char>(group >> 8);
    if (pad < 1) bytes.data()[size++] = static_cast<unsigned char>(group);
  }
  bytes.truncate(size);
  return bytes;
}

// The label of a BEGIN line (without its end), or nothing when the line is
// no well-formed BEGIN line.
std::optional<std::string_view> beginLabel(std::string_view line) {
  line = trimLineEnd(line);
  if (!line.starts_with(kBegin) || line.size() < kBegin.size() + kDashes.size() ||
      !line.ends_with(kDashes)) {
    return std::nullopt;
  }
  return line.substr(kBegin.size(), line.size() - kBegin.size() - kDashes.size());
}

// Whether line (without its end) is the END line for label.
bool closes(std::string_view line, std::string_view label) {
  line = trimLineEnd(line);
  return line.size() == kEnd.size() + label.size() + kDashes.size() && line.starts_with(kEnd) &&
         line.ends_with(kDashes) && line.substr(kEnd.size(), label.size()) == label;
}

// The first "DEK-Info" value among header lines, each of which has a colon.
std::optional<std::string> findDekInfo(std::string_view headers) {
  while (!headers.empty()) {
    std::string_view line = takeLine(headers);
    size_t colon = line.find(':');
    if (TrimWhiteSpace(line.substr(0, colon)) == "DEK-Info") {
      return std::string(TrimWhiteSpace(line.substr(colon + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace

// A candidate block starts at each line that starts with kBegin. Its header
// lines run up to the first line without a colon, which already belongs to
// the body (usually the blank line of an encrypted key); the body runs up
// to the first line that starts like an END line, and that line must close
// the block.
//
// Trying each candidate on its own takes time quadratic in the number of
// BEGIN lines. Instead, a candidate and the BEGIN lines among its header
// lines (a BEGIN line with a colon is a header line) form a group that
// shares one body and one END line, so the body is decoded once. A body
// that holds a line starting with kBegin is no Base64 ('-' is no digit), so
// the search for the END line stops there, and that line starts the next
// group. Each line is thus looked at a fixed number of times.
std::optional<PemBlock> FindPemBlock(std::string_view data) {
  std::string_view rest = data;  // always at the start of a line
  while (!rest.empty()) {
    if (!rest.starts_with(kBegin)) {
      takeLine(rest);
      continue;
    }
    const std::string_view group = rest;
    takeLine(rest);
    for (;;) {
      std::string_view next = rest;
      if (rest.empty() || takeLine(next).find(':') == std::string_view::npos) break;
      rest = next;
    }
    const std::string_view heads = group.substr(0, static_cast<size_t>(rest.data() - group.data()));
    const char* bodyStart = rest.data();

    std::optional<std::string_view> endLine;
    const char* bodyEnd = bodyStart;
    while (!rest.empty() && !rest.starts_with(kBegin)) {
      bodyEnd = rest.data();
      std::string_view line = takeLine(rest);
      if (line.starts_with(kEnd)) {
        endLine = line;
        break;
      }
    }
    // Without an END line, rest is at the next group or at the end.
    if (!endLine) continue;
    std::optional<SecretBytes> body =
        decodeBase64(std::string_view(bodyStart, static_cast<size_t>(bodyEnd - bodyStart)));
    if (!body) continue;
    // The first candidate of the group that the END line closes wins.
    for (std::string_view lines = heads; !lines.empty();) {
      std::optional<std::string_view> label = beginLabel(takeLine(lines));
      if (!label || !closes(*endLine, *label)) continue;
      return PemBlock{findDekInfo(lines), *std::move(body)};
    }
  }
  return std::nullopt;
}

}  // namespace sign::internal
