// Recognition of audit content.
#ifndef SEALWRIGHT_PKG_CHECK_AUDIT_H_
#define SEALWRIGHT_PKG_CHECK_AUDIT_H_

#include <string_view>

namespace check {

// True when some line, after optional white space, begins with
// "<custom_item>", "<item>" or "<report". Any bytes are accepted; the content
// is only read.
bool IsAudit(std::string_view content);

}  // namespace check

#endif  // SEALWRIGHT_PKG_CHECK_AUDIT_H_
