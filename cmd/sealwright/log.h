// Time-stamped log lines on standard error.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_LOG_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_LOG_H_

#include <string_view>

namespace sealwright {

// Writes "YYYY/MM/DD HH:MM:SS message" in local time, adding a line feed
// unless the message ends in one. Control characters elsewhere in the
// message are escaped (util::EscapeControls), so one call is one line. The
// line goes out whole in one write, alone or, while a HeldLog lives, with
// others; a failure to write it is ignored.
void Log(std::string_view message);

// While one lives, Log gathers whole lines and writes them together, at
// most PIPE_BUF bytes at once, so that a write to a pipe shared with other
// writers still never splits one: a run over many small files makes a
// write per few dozen lines instead of one per line. What it holds goes
// out before a line that would not fit, before a line stamped a later
// second than the first one held, and when it goes. One at a time, and only
// while nothing else writes to standard error.
class HeldLog {
 public:
  HeldLog();
  ~HeldLog();
  HeldLog(const HeldLog&) = delete;
  HeldLog& operator=(const HeldLog&) = delete;
};

}  // namespace sealwright

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_LOG_H_
