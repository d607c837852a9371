// Time-stamped log lines on standard error.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_LOG_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_LOG_H_

#include <string_view>

namespace sealwright {

// Writes "YYYY/MM/DD HH:MM:SS message" in local time, adding a line feed
// unless the message ends in one. Control characters elsewhere in the
// message are escaped (util::EscapeControls), so one call is one line. The
// line goes out in one write; a failure to write it is ignored.
void Log(std::string_view message);

}  // namespace sealwright

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_LOG_H_
