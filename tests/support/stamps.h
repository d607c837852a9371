// The time stamps the tool puts before its log lines, checked against the
// clock of the test that ran it.
#ifndef SEALWRIGHT_TESTS_SUPPORT_STAMPS_H_
#define SEALWRIGHT_TESTS_SUPPORT_STAMPS_H_

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The seconds a run may stamp its lines with: from a reading of the clock
// just before the run to one just after it, both whole seconds, so a run
// that crosses a second boundary may use either side of it.
class StampWindow {
 public:
  // Reads the clock; construct it just before starting the run.
  StampWindow();
  // Reads the clock again; call once the run has ended.
  void Close();
  // Whether stamp ("YYYY/MM/DD HH:MM:SS") is the local time of a second in
  // the window.
  bool Holds(std::string_view stamp) const;

 private:
  time_t first_;
  std::vector<std::string> stamps_;  // of each second in the window, in order
};

// text with the "YYYY/MM/DD HH:MM:SS " that begins a line replaced by
// "<ts> "; fails the calling test for every such stamp the window does not
// hold.
std::string Unstamp(const std::string& text, const StampWindow& window);

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_STAMPS_H_
