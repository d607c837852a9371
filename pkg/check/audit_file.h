// Reading one gathered file as an audit file: what signing and checking
// both do before they look at its signatures.
#ifndef SEALWRIGHT_PKG_CHECK_AUDIT_FILE_H_
#define SEALWRIGHT_PKG_CHECK_AUDIT_FILE_H_

#include <string>
#include <variant>

#include "pkg/sign/signed_file.h"
#include "pkg/util/error.h"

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
};

// An audit file read whole, or why it is not one:
//
//   check::AuditFile read = check::ReadAuditFile(path);
//   if (auto* file = std::get_if<sign::SignedFile>(&read)) ...
using AuditFile = std::variant<sign::SignedFile, Unreadable, Refused>;

// Reads the file at path and recognises its content below the signature
// lines. With sha256, the SHA-256 of every byte read goes there (32 bytes),
// also for a file that is refused; it is left empty when the file could
// not be read.
AuditFile ReadAuditFile(const std::string& path, std::string* sha256 = nullptr);

}  // namespace check

#endif  // SEALWRIGHT_PKG_CHECK_AUDIT_FILE_H_
