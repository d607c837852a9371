// Fast search for the literal that every plugin call begins with.
#ifndef SEALWRIGHT_PKG_PLUGIN_CALL_SCAN_H_
#define SEALWRIGHT_PKG_PLUGIN_CALL_SCAN_H_

#include <cstddef>
#include <string_view>

namespace plugin {

inline constexpr std::string_view kCallPrefix = "script_";

// The first position at or after from where "script_" begins; npos when
// there is none.
size_t nextCall(std::string_view text, size_t from);

}  // namespace plugin

#endif  // SEALWRIGHT_PKG_PLUGIN_CALL_SCAN_H_
