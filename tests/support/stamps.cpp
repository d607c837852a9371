#include "support/stamps.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

constexpr size_t kStampSize = 20;  // "YYYY/MM/DD HH:MM:SS "

// Whether text has the shape of a stamp at at; the values are checked
// against the window.
bool looksStamped(const std::string& text, size_t at) {
  static constexpr char kShape[] = "dddd/dd/dd dd:dd:dd ";
  if (at + kStampSize > text.size()) return false;
  for (size_t i = 0; i < kStampSize; ++i) {
    char c = text[at + i];
    if (kShape[i] == 'd' ? (c < '0' || c > '9') : c != kShape[i]) return false;
  }
  return true;
}

// Each second is formatted rather than a stamp parsed, so that the hour
// repeated when daylight saving time ends needs no special case.
std::string localStamp(time_t second) {
  struct tm local;
  if (localtime_r(&second, &local) == nullptr) return "";
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local));
}

}  // namespace

StampWindow::StampWindow() : first_(std::time(nullptr)), stamps_{localStamp(first_)} {}

void StampWindow::Close() {
  const time_t last = std::time(nullptr);
  stamps_.clear();
  for (time_t second = first_; second <= last; ++second) stamps_.push_back(localStamp(second));
}

bool StampWindow::Holds(std::string_view stamp) const {
  return std::find(stamps_.begin(), stamps_.end(), stamp) != stamps_.end();
}

std::string Unstamp(const std::string& text, const StampWindow& window) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (looksStamped(text, at)) {
      std::string_view stamp(text.data() + at, kStampSize - 1);
      EXPECT_TRUE(window.Holds(stamp)) << "stamp outside the run's time: " << stamp;
      out += "<ts> ";
      out.append(text, at + kStampSize, end - at - kStampSize);
    } else {
      out.append(text, at, end - at);
    }
    at = end;
  }
  return out;
}

}  // namespace testing_support
