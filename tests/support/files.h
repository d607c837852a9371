// Scratch directories and whole-file helpers for the tests.
#ifndef SEALWRIGHT_TESTS_SUPPORT_FILES_H_
#define SEALWRIGHT_TESTS_SUPPORT_FILES_H_

#include <string>
#include <vector>

namespace testing_support {

// A new directory under $TMPDIR (or /tmp), mode 0755 so that another user
// may enter it; the caller removes it with RemoveTree.
std::string MakeTempDir(const std::string& prefix);
// Removes dir and everything below it, opening closed directories first;
// fails the calling test when something stays.
void RemoveTree(const std::string& dir);

// The whole content of path; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
// Replaces the content of path with data; fails the calling test when it
// cannot.
void WriteFileText(const std::string& path, const std::string& data);
// Whether path names anything, a dangling link included.
bool Exists(const std::string& path);

// Entry names of dir, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& dir);
// Paths of every file and directory below dir, relative to it, sorted.
std::vector<std::string> ListTree(const std::string& dir);

// dir and name joined by one "/".
std::string Under(const std::string& dir, const std::string& name);

// A directory of the test program's own, made on first use and removed
// when the program exits, for files that outlive a single test.
const std::string& ScratchDir();
// Writes text to name in ScratchDir() and returns its path.
std::string ScratchFile(const std::string& name, const std::string& text);

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_FILES_H_
