#include "pkg/check/audit_file.h"

#include <string_view>
#include <utility>

#include "pkg/audit/audit.h"
#include "pkg/plugin/plugin.h"

namespace check {

AuditFile ReadAuditFile(const std::string& path) {
  util::Result<sign::SignedFile> file = sign::ReadSignedFile(path);
  if (!file.ok()) return Unreadable{file.error()};
  std::string_view text = file->content.view();
  // Plugin content is refused even where it also looks like an audit file:
  // a signed script would be run by whatever trusts the signature.
  if (!audit::IsAudit(text)) return Refused{Refusal::NotAudit};
  if (plugin::IsPlugin(text)) return Refused{Refusal::Plugin};
  return *std::move(file);
}

}  // namespace check
