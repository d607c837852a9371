#include "check/audit_file.h"

#include <openssl/evp.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "check/audit.h"
#include "check/plugin.h"
#include "util/byte_blocks.h"

namespace check {
namespace {

// Whether digits holds one of "A" to "F", sixteen bytes at a time.
bool hasUpperCaseHex(std::string_view digits) {
  size_t at = 0;
  for (; at + 16 <= digits.size(); at += 16) {
    const util::Block block = util::LoadBlock(digits.data() + at);
    if (util::AnySet((block >= 'A') & (block <= 'F'))) return true;
  }
  for (; at < digits.size(); ++at) {
    if (digits[at] >= 'A' && digits[at] <= 'F') return true;
  }
  return false;
}

}  // namespace

AuditFile ReadAuditFile(const std::string& path, const Strictness& strictness,
                        std::string* sha256) {
  util::Result<check::SignedFile> file = check::ReadSignedFile(path, !strictness.noFollow);
  if (!file.ok()) return Unreadable{file.error()};
  if (sha256 != nullptr) {
    // The bytes that are judged, read once: no swap between a digest and
    // the verification can make them differ.
    std::string_view whole = file->content.whole();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Fetched once for the process: an implicit fetch at every file would
    // cost more than hashing a small one.
    static EVP_MD* const sha256Md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    if (sha256Md == nullptr ||
        EVP_Digest(whole.data(), whole.size(), digest, &size, sha256Md, nullptr) != 1) {
      return Unreadable{util::Error::OnPath("read", path, "SHA-256 failed")};
    }
    sha256->assign(reinterpret_cast<const char*>(digest), size);
  }
  std::string_view text = file->content.view();
  // Plugin content is refused even where it also looks like an audit file:
  // a signed script would be run by whatever trusts the signature. The
  // gate names the danger first, whatever else the content is or is not.
  if (strictness.anyPluginCall && check::MentionsPluginCall(text)) {
    return Refused{Refusal::Plugin, file->content.source()};
  }
  if (!check::IsAudit(text)) return Refused{Refusal::NotAudit, file->content.source()};
  // The stricter test takes in every content this one accepts.
  if (!strictness.anyPluginCall && check::IsPlugin(text)) {
    return Refused{Refusal::Plugin, file->content.source()};
  }
  return *std::move(file);
}

bool HasCanonicalLines(const check::SignedFile& file) {
  // The signing tool writes the first SHA-1 and the first SHA-256
  // signature, in that order, each as ToString gives it: "#", the tag, one
  // space, lower-case hex, a line feed. Every line read parsed as a
  // signature line, so it holds a known tag, the one space and an even
  // number of hex digits already; it is as the tool writes it exactly when
  // it has its "#", no upper-case digit and its line feed, and the lines
  // are one of each kind at most, SHA-1 first. Checked on the bytes as
  // they stand, since the gate asks it of every file.
  std::string_view lines = file.content.lines();
  if (!lines.empty() && lines.back() != '\n') return false;
  const std::string sha1Start = "#" + std::string(sign::kTagSHA1) + " ";
  const std::string sha256Start = "#" + std::string(sign::kTagSHA256) + " ";
  bool firstIsSha1 = false;
  for (size_t count = 1; !lines.empty(); ++count) {
    const size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end + 1);
    if (count > 2 || line.empty() || line.front() != '#') return false;
    if (count == 1) {
      firstIsSha1 = line.starts_with(sha1Start);
    } else if (!firstIsSha1 || !line.starts_with(sha256Start)) {
      return false;
    }
    if (hasUpperCaseHex(line.substr(line.find(' ') + 1))) return false;
  }
  return true;
}

}  // namespace check
