#include "check/audit_file.h"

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

std::optional<Refusal> RefusalOf(std::string_view text, const Strictness& strictness) {
  // Plugin content is refused even where it also looks like an audit file:
  // a signed script would be run by whatever trusts the signature. The
  // gate names the danger first, whatever else the content is or is not.
  if (strictness.anyPluginCall && check::MentionsPluginCall(text)) return Refusal::Plugin;
  if (!check::IsAudit(text)) return Refusal::NotAudit;
  // The stricter test takes in every content this one accepts.
  if (!strictness.anyPluginCall && check::IsPlugin(text)) return Refusal::Plugin;
  return std::nullopt;
}

AuditFile ReadAuditFile(const std::string& path, const Strictness& strictness) {
  util::Result<check::SignedFile> file = check::ReadSignedFile(path, !strictness.noFollow);
  if (!file.ok()) return Unreadable{file.error()};
  if (std::optional<Refusal> why = RefusalOf(file->content.view(), strictness)) {
    return Refused{*why, file->content.source()};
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
