// The PEM block finder and the decryption of legacy encrypted bodies, fed
// both raw bytes and blocks built around the bytes, which must come back
// whole. On raw bytes the finder must also agree with a plain reading that
// tries every candidate block on its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/pem.h"
#include "internal/pem_decrypt.h"
#include "internal/white_space.h"
#include "scratch.h"

namespace {

using fuzzing::Check;

constexpr std::string_view kPassphrase = "sw-fixture-pass-Zq7xK2";

std::string base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[group >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// The rules of a key file, read as plainly as possible: split into lines
// first (ended by LF or CR LF), then try each BEGIN line in turn.
struct Reading {
  bool found = false;
  std::string body;
  std::optional<std::string> dekInfo;
};

struct Line {
  std::string_view text;  // without its end
  size_t start;           // offset in the data
};

std::vector<Line> splitLines(std::string_view data) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t lf = data.find('\n', start);
    size_t end = lf == std::string_view::npos ? data.size() : lf;
    std::string_view text = data.substr(start, end - start);
    if (lf != std::string_view::npos && !text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    lines.push_back({text, start});
    start = lf == std::string_view::npos ? data.size() : lf + 1;
  }
  return lines;
}

std::string_view withoutBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::string> plainBase64(std::string_view text) {
  static const std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string digits;
  for (char c : text) {
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') digits += c;
  }
  if (digits.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  if (!digits.empty() && digits.back() == '=') pad = digits[digits.size() - 2] == '=' ? 2 : 1;
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 4) {
    unsigned group = 0;
    for (size_t j = 0; j < 4; ++j) {
      const bool padded = i + 4 == digits.size() && j >= 4 - pad;
      const size_t v = padded ? 0 : kDigits.find(digits[i + j]);
      if (v == std::string_view::npos) return std::nullopt;
      group = group << 6 | static_cast<unsigned>(v);
    }
    out += static_cast<char>(group >> 16);
    if (i + 4 < digits.size() || pad < 2) out += static_cast<char>(group >> 8 & 0xff);
    if (i + 4 < digits.size() || pad < 1) out += static_cast<char>(group & 0xff);
  }
  return out;
}

Reading plainReading(std::string_view data) {
  const std::vector<Line> lines = splitLines(data);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view begin = withoutBlanks(lines[i].text);
    if (!begin.starts_with("-----BEGIN ") || begin.size() < 16 || !begin.ends_with("-----")) {
      continue;
    }
    const std::string label(begin.substr(11, begin.size() - 16));
    Reading r;
    size_t j = i + 1;
    for (; j < lines.size() && lines[j].text.find(':') != std::string_view::npos; ++j) {
      const size_t colon = lines[j].text.find(':');
      if (!r.dekInfo &&
          sign::internal::TrimWhiteSpace(lines[j].text.substr(0, colon)) == "DEK-Info") {
        r.dekInfo = std::string(sign::internal::TrimWhiteSpace(lines[j].text.substr(colon + 1)));
      }
    }
    size_t k = j;
    while (k < lines.size() && !lines[k].text.starts_with("-----END ")) ++k;
    if (k == lines.size() || withoutBlanks(lines[k].text) != "-----END " + label + "-----") {
      continue;
    }
    const size_t from = j < lines.size() ? lines[j].start : data.size();
    std::optional<std::string> body = plainBase64(data.substr(from, lines[k].start - from));
    if (!body) continue;
    r.found = true;
    r.body = std::move(*body);
    return r;
  }
  return Reading();
}

// Raw bytes: the finder agrees with the plain reading, whatever is found
// must be a block that the bytes hold, and no decryption message may show
// the passphrase.
void findInRaw(std::string_view data) {
  const std::optional<sign::internal::PemBlock> found = sign::internal::FindPemBlock(data);
  const Reading reading = plainReading(data);
  Check(found.has_value() == reading.found,
        "finder and plain reading disagree on whether there is a block");
  if (!found) return;
  const sign::internal::PemBlock& block = *found;
  Check(block.body.view() == reading.body, "finder and plain reading found different bodies");
  Check(block.dekInfo == reading.dekInfo, "finder and plain reading found different DEK-Info");
  size_t begin = data.find("-----BEGIN ");
  Check(begin == 0 || data.find("\n-----BEGIN ") != std::string_view::npos,
        "a block found without a BEGIN line at a line start");
  Check(data.find("-----END ", begin) != std::string_view::npos, "a block without an END line");
  Check(block.body.size() <= data.size() / 4 * 3, "a body longer than its Base64");
  if (!block.dekInfo) return;
  Check(data.find("DEK-Info") != std::string_view::npos, "a DEK-Info from nowhere");
  auto plain = sign::internal::DecryptPemBody(*block.dekInfo, block.body.view(), kPassphrase);
  if (!plain.ok()) {
    const std::string& message = plain.error().message();
    Check(message.find(kPassphrase) == std::string::npos, "a message shows the passphrase");
    Check(message.find('\n') == std::string::npos, "a message of more than one line");
    return;
  }
  Check(plain->size() < block.body.size(), "decryption removed no padding");
  Check(block.body.size() - plain->size() <= 16, "decryption removed more than one block");
}

// The bytes as the body of a block laid out as the first input byte says:
// line width, CR LF, trailing blanks, text around it, an encryption header.
void findBuilt(std::string_view data) {
  if (data.empty()) return;
  const unsigned char style = static_cast<unsigned char>(data[0]);
  const std::string_view body = data.substr(1);
  const size_t width = 4 * (1 + (style >> 4));  // 4 to 64 digits a line
  const std::string eol = style & 1 ? "\r\n" : "\n";
  const std::string blanks = style & 2 ? " \t" : "";
  const bool encrypted = style & 4;
  const bool surrounded = style & 8;

  std::string text;
  if (surrounded) text += "Bag Attributes" + eol + "-----BEGIN OTHER" + eol;
  text += "-----BEGIN RSA PRIVATE KEY-----" + blanks + eol;
  const std::string dekInfo = "AES-128-CBC,000102030405060708090A0B0C0D0E0F";
  if (encrypted) {
    text += "Proc-Type: 4,ENCRYPTED" + eol + "DEK-Info: " + dekInfo + blanks + eol + eol;
  }
  const std::string digits = base64(body);
  for (size_t at = 0; at < digits.size(); at += width) {
    text += digits.substr(at, width) + blanks + eol;
  }
  text += "-----END RSA PRIVATE KEY-----" + blanks + eol;
  if (surrounded) text += "-----BEGIN RSA PRIVATE KEY-----" + eol + "AAAA" + eol;

  const std::optional<sign::internal::PemBlock> block = sign::internal::FindPemBlock(text);
  Check(block.has_value(), "a well-formed block was not found");
  Check(block->body.view() == body, "the body did not come back whole");
  Check(encrypted ? block->dekInfo == dekInfo : !block->dekInfo, "the DEK-Info header was misread");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  findInRaw(bytes);
  findBuilt(bytes);
  return 0;
}
