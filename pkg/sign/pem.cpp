#include "pkg/sign/pem.h"

#include "pkg/sign/white_space.h"

namespace sign {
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

// Decodes padded standard Base64, skipping line breaks, spaces and tabs.
bool decodeBase64(std::string_view text, SecretBytes* out) {
  SecretBytes digits(text.size());
  size_t n = 0;
  for (char c : text) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') digits.data()[n++] = c;
  }
  if (n % 4 != 0) return false;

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
      if (v < 0) return false;
      group = group << 6 | static_cast<unsigned int>(v);
    }
    bytes.data()[size++] = static_cast<unsigned char>(group >> 16);
    if (pad < 2) bytes.data()[size++] = static_cast<unsigned char>(group >> 8);
    if (pad < 1) bytes.data()[size++] = static_cast<unsigned char>(group);
  }
  bytes.truncate(size);
  *out = std::move(bytes);
  return true;
}

// Parses the candidate block that text starts with (text begins with kBegin).
bool parseBlock(std::string_view text, PemBlock* block) {
  std::string_view rest = text;
  std::string_view beginLine = trimLineEnd(takeLine(rest));
  if (beginLine.size() < kBegin.size() + kDashes.size() || !beginLine.ends_with(kDashes)) {
    return false;
  }
  std::string_view label =
      beginLine.substr(kBegin.size(), beginLine.size() - kBegin.size() - kDashes.size());

  // Header lines run up to the first line without a colon, which already
  // belongs to the body (usually the blank line of an encrypted key).
  std::optional<std::string> dekInfo;
  for (;;) {
    std::string_view next = rest;
    std::string_view line = takeLine(next);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;
    if (trimWhiteSpace(line.substr(0, colon)) == "DEK-Info" && !dekInfo) {
      dekInfo = std::string(trimWhiteSpace(line.substr(colon + 1)));
    }
    rest = next;
  }

  // The body runs up to the first line that starts like an END line; that
  // line must close this block.
  std::string_view body = rest;
  for (;;) {
    if (rest.empty()) return false;
    const char* lineStart = rest.data();
    std::string_view line = takeLine(rest);
    if (!line.starts_with(kEnd)) continue;
    body = body.substr(0, static_cast<size_t>(lineStart - body.data()));
    std::string endLine = std::string(kEnd) + std::string(label) + std::string(kDashes);
    if (trimLineEnd(line) != endLine) return false;
    break;
  }

  PemBlock parsed;
  if (!decodeBase64(body, &parsed.body)) return false;
  parsed.dekInfo = std::move(dekInfo);
  *block = std::move(parsed);
  return true;
}

}  // namespace

bool findPemBlock(std::string_view data, PemBlock* block) {
  size_t at = 0;
  if (!data.starts_with(kBegin)) {
    at = data.find("\n-----BEGIN ");
    if (at == std::string_view::npos) return false;
    ++at;
  }
  for (;;) {
    if (parseBlock(data.substr(at), block)) return true;
    // The LF before this candidate lies before at, so the search moves on.
    at = data.find("\n-----BEGIN ", at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
}

}  // namespace sign
