#include "pkg/check/audit_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pkg/audit/audit.h"
#include "pkg/plugin/plugin.h"

namespace check {

AuditFile ReadAuditFile(const std::string& path, const Strictness& strictness) {
  util::Result<sign::SignedFile> file = sign::ReadSignedFile(path, !strictness.noFollow);
  if (!file.ok()) return Unreadable{file.error()};
  std::string_view text = file->content.view();
  // Plugin content is refused even where it also looks like an audit file:
  // a signed script would be run by whatever trusts the signature. The
  // gate names the danger first, whatever else the content is or is not.
  if (strictness.anyPluginCall && plugin::MentionsPluginCall(text)) {
    return Refused{Refusal::Plugin, file->content.source()};
  }
  if (!audit::IsAudit(text)) return Refused{Refusal::NotAudit, file->content.source()};
  // The stricter test takes in every content this one accepts.
  if (!strictness.anyPluginCall && plugin::IsPlugin(text)) {
    return Refused{Refusal::Plugin, file->content.source()};
  }
  return *std::move(file);
}

bool HasCanonicalLines(const sign::SignedFile& file) {
  // The signing tool writes the first SHA-1 and the first SHA-256
  // signature, in that order, each as ToString gives it: "#", the tag, one
  // space, lower-case hex, a line feed. Every line read parsed as a
  // signature line, so the tag, the one space and the hex digits are
  // there already, and a line is in that form exactly when it has its "#",
  // no upper-case digit and its line feed. Checked so, without writing the
  // lines out again, since the gate asks it of every file.
  const sign::Signatures& signatures = file.signatures;
  const bool sha1 = signatures.FirstOf(sign::Digest::SHA1).has_value();
  const bool sha256 = signatures.FirstOf(sign::Digest::SHA256).has_value();
  const size_t kinds = (sha1 ? 1 : 0) + (sha256 ? 1 : 0);
  if (signatures.size() != kinds) return false;  // a kind twice
  if (kinds == 2 && signatures[0].hash != sign::Digest::SHA1) return false;
  std::string_view lines = file.content.lines();
  if (!lines.empty() && lines.back() != '\n') return false;
  bool lineStart = true, inDigits = false;
  for (char c : lines) {
    if (lineStart && c != '#') return false;
    if (inDigits && c >= 'A' && c <= 'F') return false;
    if (c == ' ') inDigits = true;  // the tags hold no space
    lineStart = c == '\n';
    if (lineStart) inDigits = false;
  }
  return true;
}

}  // namespace check
