// The summary lines that close a run, as the tests see them once the time
// stamps are replaced by "<ts> ".
#ifndef SEALWRIGHT_TESTS_SUPPORT_SUMMARY_H_
#define SEALWRIGHT_TESTS_SUPPORT_SUMMARY_H_

#include <string>

namespace testing_support {

inline std::string SignSummary(int evaluated, int written) {
  return "<ts> Files evaluated: " + std::to_string(evaluated) +
         "\n<ts> Files written:   " + std::to_string(written) + "\n";
}

inline std::string CheckSummary(int evaluated, int valid, int invalid, int none) {
  return "<ts> Files evaluated:   " + std::to_string(evaluated) +
         "\n<ts> Valid signature:   " + std::to_string(valid) +
         "\n<ts> Invalid signature: " + std::to_string(invalid) +
         "\n<ts> No signature:      " + std::to_string(none) + "\n";
}

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_SUMMARY_H_
