#include "sealwright/log.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/write.h"
#include "util/printable.h"

namespace sealwright {
namespace {

// The most that one write to a pipe puts in whole, whatever others write.
constexpr size_t kHeldMax = PIPE_BUF;

// What a HeldLog holds: the lines, and the second the first of them was
// stamped.
struct Held {
  bool live = false;
  std::string lines;
  time_t firstSecond = -1;
};

Held& held() {
  static Held h;
  return h;
}

void writeHeld() {
  std::string& lines = held().lines;
  if (lines.empty()) return;
  common::WriteStderr(lines);
  lines.clear();
}

}  // namespace

HeldLog::HeldLog() {
  held().lines.reserve(kHeldMax);
  held().live = true;
}

HeldLog::~HeldLog() {
  writeHeld();
  held().live = false;
}

void Log(std::string_view message) {
  // Formatting the local time is the costly part; do it once per second.
  // Besides what a HeldLog holds, the only state kept between calls, and
  // harmless: a cache of the stamp of the last second seen, which any
  // caller may refresh.
  static time_t lastSecond = -1;
  static char stamp[64];
  time_t now = std::time(nullptr);
  if (now != lastSecond) {
    struct tm local;
    localtime_r(&now, &local);
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    lastSecond = now;
  }

  // The names in a message are the files', and a file name may hold any
  // byte: a line feed would start a line of its maker's choosing, an escape
  // sequence would repaint the terminal. Controls are escaped wherever they
  // stand; only the message's own final line feed ends the line.
  bool ended = !message.empty() && message.back() == '\n';
  if (ended) message.remove_suffix(1);
  std::string line;
  line.reserve(32 + message.size() + 1);
  line += stamp;
  line += util::EscapeControls(message);
  line += '\n';
  Held& h = held();
  if (!h.live || line.size() > kHeldMax) {
    writeHeld();
    common::WriteStderr(line);
    return;
  }
  if (h.lines.size() + line.size() > kHeldMax || (!h.lines.empty() && now != h.firstSecond)) {
    writeHeld();
  }
  if (h.lines.empty()) h.firstSecond = now;
  h.lines += line;
}

}  // namespace sealwright
