// Searches and edits of text that the tests make or read.
#ifndef SEALWRIGHT_TESTS_SUPPORT_TEXT_H_
#define SEALWRIGHT_TESTS_SUPPORT_TEXT_H_

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The lines of text that contain needle, each without its line feed.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// text with every occurrence of from replaced by to.
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_TEXT_H_
