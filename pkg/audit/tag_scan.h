// Fast search for the literal tags that every audit line begins with.
#ifndef SEALWRIGHT_PKG_AUDIT_TAG_SCAN_H_
#define SEALWRIGHT_PKG_AUDIT_TAG_SCAN_H_

#include <cstddef>
#include <string_view>

namespace audit {

// The first position at or after from where "<custom_item>", "<item>" or
// "<report" begins, and that tag's length; npos when there is none.
size_t nextTag(std::string_view text, size_t from, size_t* length);

}  // namespace audit

#endif  // SEALWRIGHT_PKG_AUDIT_TAG_SCAN_H_
