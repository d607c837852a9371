// The PEM block finder and the decryption of legacy encrypted bodies, fed
// both raw bytes and blocks built around the bytes, which must come back
// whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "pkg/sign/pem.h"
#include "pkg/sign/pem_decrypt.h"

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

// Raw bytes: whatever is found must be a block that the bytes hold, and no
// decryption message may show the passphrase.
void findInRaw(std::string_view data) {
  sign::PemBlock block;
  if (!sign::findPemBlock(data, &block)) return;
  size_t begin = data.find("-----BEGIN ");
  Check(begin == 0 || data.find("\n-----BEGIN ") != std::string_view::npos,
        "a block found without a BEGIN line at a line start");
  Check(data.find("-----END ", begin) != std::string_view::npos, "a block without an END line");
  Check(block.body.size() <= data.size() / 4 * 3, "a body longer than its Base64");
  if (!block.dekInfo) return;
  Check(data.find("DEK-Info") != std::string_view::npos, "a DEK-Info from nowhere");
  auto [plain, err] = sign::decryptPemBody(*block.dekInfo, block.body.view(), kPassphrase);
  if (err) {
    Check(err.message().find(kPassphrase) == std::string::npos, "a message shows the passphrase");
    Check(err.message().find('\n') == std::string::npos, "a message of more than one line");
    return;
  }
  Check(plain.size() < block.body.size(), "decryption removed no padding");
  Check(block.body.size() - plain.size() <= 16, "decryption removed more than one block");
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

  sign::PemBlock block;
  Check(sign::findPemBlock(text, &block), "a well-formed block was not found");
  Check(block.body.view() == body, "the body did not come back whole");
  Check(encrypted ? block.dekInfo == dekInfo : !block.dekInfo, "the DEK-Info header was misread");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  findInRaw(bytes);
  findBuilt(bytes);
  return 0;
}
