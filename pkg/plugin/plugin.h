// Recognition of plugin script content.
#ifndef SEALWRIGHT_PKG_PLUGIN_PLUGIN_H_
#define SEALWRIGHT_PKG_PLUGIN_PLUGIN_H_

#include <string_view>

namespace plugin {

// True when some line, after optional white space, begins with a
// script_name or script_id call; white space, line breaks included, may come
// before the "(". Any bytes are accepted; the content is only read.
bool IsPlugin(std::string_view content);

}  // namespace plugin

#endif  // SEALWRIGHT_PKG_PLUGIN_PLUGIN_H_
