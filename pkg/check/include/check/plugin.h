// Recognition of plugin script content.
#ifndef SEALWRIGHT_PKG_CHECK_PLUGIN_H_
#define SEALWRIGHT_PKG_CHECK_PLUGIN_H_

#include <string_view>

namespace check {

// True when some line, after optional white space, begins with a
// script_name or script_id call; white space, line breaks included, may come
// before the "(". Any bytes are accepted; the content is only read.
bool IsPlugin(std::string_view content);

// The gate's stricter test: true when "script_id" or "script_name", in any
// mix of ASCII upper and lower case, stands anywhere in content, after any
// bytes, followed by optional ASCII white space (vertical tab included)
// and "(". Every content IsPlugin accepts is accepted here too.
bool MentionsPluginCall(std::string_view content);

}  // namespace check

#endif  // SEALWRIGHT_PKG_CHECK_PLUGIN_H_
