// Scratch directories and whole-file helpers for the reliability tests.
#ifndef SEALWRIGHT_TESTS_RELIABILITY_FILES_H_
#define SEALWRIGHT_TESTS_RELIABILITY_FILES_H_

#include <string>
#include <vector>

namespace reliability {

// A new directory under $TMPDIR (or /tmp), mode 0755 so that another user
// may enter it.
std::string MakeTempDir(const std::string& prefix);
void RemoveTree(const std::string& dir);

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& data);
bool Exists(const std::string& path);

// Entry names of dir, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& dir);
// Paths of every file and directory below dir, relative to it, sorted.
std::vector<std::string> ListTree(const std::string& dir);

// dir and name joined by one "/".
std::string Under(const std::string& dir, const std::string& name);

// The path of a key fixture.
std::string KeyFixture(const std::string& name);

// The lines of text that contain needle.
std::vector<std::string> LinesWith(const std::string& text, const std::string& needle);

}  // namespace reliability

#endif  // SEALWRIGHT_TESTS_RELIABILITY_FILES_H_
