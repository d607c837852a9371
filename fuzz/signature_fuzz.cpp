// Signature lines and the splitting of a file into signatures and content,
// checked against a reference reading of the line format, and the written
// form read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/signed_file.h"
#include "fs/read_file.h"
#include "scratch.h"

namespace {

using fuzzing::Check;
using sign::Digest;

struct Reading {
  bool ok = false;
  Digest hash = Digest::None;
  std::string bytes;
  std::string message;  // for a bad hex code only its fixed beginning
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The line format in its plainest form, check by check in the order given.
Reading readLine(std::string_view line) {
  Reading r;
  if (line.empty()) {
    r.message = "no signature provided";
    return r;
  }
  size_t pos = line[0] == '#' ? 1 : 0;
  size_t space = pos;
  while (space < line.size() && line[space] != ' ') ++space;
  if (space == line.size()) {
    r.message = "not signature provided (no space)";
    return r;
  }
  const std::string tag(line.substr(pos, space - pos));
  if (tag == "TRUSTED") {
    r.hash = Digest::SHA1;
  } else if (tag == "TRUST-RSA-SHA256") {
    r.hash = Digest::SHA256;
  } else {
    r.message = "unknown signature type: " + tag;
    return r;
  }
  const std::string_view code = line.substr(space + 1);
  for (char c : code) {
    if (c == ' ') {
      r.message = "space not allowed in signature code";
      return r;
    }
  }
  bool allDigits = true;
  for (char c : code) allDigits = allDigits && hexValue(c) >= 0;
  if (!allDigits || code.size() % 2 != 0) {
    r.message = "error in signature: ";
    return r;
  }
  for (size_t i = 0; i < code.size(); i += 2) {
    r.bytes += static_cast<char>(hexValue(code[i]) << 4 | hexValue(code[i + 1]));
  }
  r.ok = true;
  return r;
}

void checkLine(std::string_view line) {
  const Reading want = readLine(line);
  util::Result<sign::Signature> parsed = sign::ParseSignature(line);
  Check(parsed.ok() == want.ok, "ParseSignature accepts what the format refuses, or the reverse");
  if (!parsed.ok()) {
    const std::string& message = parsed.error().message();
    bool same = want.message == "error in signature: "
                    ? message.rfind(want.message, 0) == 0 && message.size() > want.message.size()
                    : message == want.message;
    Check(same, "ParseSignature reports another failure than the first failed check");
    return;
  }
  const sign::Signature& got = *parsed;
  Check(got.hash == want.hash && got.bytes == want.bytes, "ParseSignature misreads a line");
  Check(got.name == (want.hash == Digest::SHA1 ? sign::kTagSHA1 : sign::kTagSHA256),
        "tag does not name the digest");

  const std::string printed = got.ToString();
  util::Result<sign::Signature> again = sign::ParseSignature(printed);
  Check(again.ok() && *again == got, "ToString does not parse back to the same signature");
  const std::string code = printed.substr(printed.find(' ') + 1);
  Check(code.find_first_not_of("0123456789abcdef") == std::string::npos,
        "ToString is not lower-case hex");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::string& dir = fuzzing::ScratchDir();
  const std::string input = dir + "/input", output = dir + "/output";
  fuzzing::PutFile(input, file);

  util::Result<check::SignedFile> read = check::ReadSignedFile(input);
  Check(read.ok(), "reading a readable file failed");
  const check::Content& content = read->content;
  const sign::Signatures& signatures = read->signatures;

  // Every line before the content is a signature line, read as the format
  // says; the content begins with the first line that is not one.
  size_t offset = 0, count = 0;
  auto next = signatures.begin();
  for (;;) {
    const std::string_view rest = file.substr(offset);
    const std::string_view line = rest.substr(0, rest.find('\n'));
    checkLine(line);
    if (rest.empty() || !readLine(line).ok) break;
    Check(count < signatures.size(), "fewer signatures than signature lines");
    const Reading r = readLine(line);
    const sign::Signature s = *next++;
    Check(s.hash == r.hash && s.bytes == r.bytes, "signatures out of file order");
    ++count;
    offset += line.size() == rest.size() ? line.size() : line.size() + 1;
  }
  Check(count == signatures.size(), "more signatures than signature lines");
  Check(content.view() == file.substr(offset), "content is not the rest of the file");
  Check(signatures.MatchesUnpaired(signatures), "a list differs from itself");

  // What is written reads back as its first SHA-1 and SHA-256 signature
  // lines over the same content.
  Check(!check::WriteSignedFile(output, content.view(), signatures), "writing failed");
  util::Result<fs::FileBytes> written = fs::ReadFile(output);
  Check(written.ok(), "reading the written file failed");
  std::string expected;
  sign::Signatures kept;
  for (Digest hash : {Digest::SHA1, Digest::SHA256}) {
    std::optional<sign::Signature> s = signatures.FirstOf(hash);
    if (!s) continue;
    expected += s->ToString() + "\n";
    kept.push_back(*s);
  }
  expected += content.view();
  Check(written->bytes.view() == expected,
        "the written file is not the signature lines and content");
  util::Result<check::SignedFile> back = check::ReadSignedFile(output);
  Check(back.ok() && back->content.view() == content.view(), "content changed on the way back");
  const sign::Signatures& readBack = back->signatures;
  Check(readBack.size() == kept.size() && readBack.MatchesUnpaired(kept) &&
            kept.MatchesUnpaired(readBack),
        "signatures changed on the way back");
  return 0;
}
