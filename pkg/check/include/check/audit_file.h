// Reading one gathered file as an audit file: what signing and checking
// both do before they look at its signatures.
#ifndef SEALWRIGHT_PKG_CHECK_AUDIT_FILE_H_
#define SEALWRIGHT_PKG_CHECK_AUDIT_FILE_H_

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "check/signed_file.h"
#include "fs/read_file.h"
#include "util/error.h"

namespace check {

// The file could not be read; error says why.
struct Unreadable {
  util::Error error;
};

// Why content that was read is not taken as an audit file.
enum class Refusal {
  NotAudit,  // no line opens an item, a custom item or a report
  Plugin,    // it holds plugin script calls, whatever else it holds
};

// The file was read but is no audit file.
struct Refused {
  Refusal why;
  fs::FileId source;  // the file that was read
};

// The gate's rules beyond check mode's; all off is check mode.
struct Strictness {
  // Refuse content with "script_id(" or "script_name(" anywhere, in any
  // case (see check::MentionsPluginCall), and say "plugin content" for a
  // file that is both no audit file and plugin content.
  bool anyPluginCall = false;
  // A valid file passes only with its signature lines as the signing tool
  // writes them (see HasCanonicalLines).
  bool canonicalLines = false;
  // A symbolic link at the path is not followed: the read fails with the
  // system's reason (ELOOP on most systems).
  bool noFollow = false;
};

// An audit file read whole, or why it is not one:
//
//   check::AuditFile read = check::ReadAuditFile(path);
//   if (auto* file = std::get_if<check::SignedFile>(&read)) ...
using AuditFile = std::variant<check::SignedFile, Unreadable, Refused>;

// Why content below the signature lines is no audit file by strictness's
// rules; nothing when it is one.
std::optional<Refusal> RefusalOf(std::string_view text, const Strictness& strictness);

// Reads the file at path and recognises its content below the signature
// lines.
AuditFile ReadAuditFile(const std::string& path, const Strictness& strictness = {});

// Whether the file's signature lines are exactly those the signing tool
// writes for its signatures: at the top, the SHA-1 line then the SHA-256
// line, each at most once, "#", the tag, one space and lower-case hex,
// each ended by a line feed. Any other signature line before the content
// (a second one of a kind, a line without "#", upper-case digits, the
// lines the other way round) makes it false.
bool HasCanonicalLines(const check::SignedFile& file);

}  // namespace check

#endif  // SEALWRIGHT_PKG_CHECK_AUDIT_FILE_H_
