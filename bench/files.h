// File chores of the benchmark: output directories, comparisons, log counts.
#ifndef SEALWRIGHT_BENCH_FILES_H_
#define SEALWRIGHT_BENCH_FILES_H_

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// dir, "/" and name.
std::string Join(const std::string& dir, std::string_view name);

// The names in dir, sorted; empty when it cannot be listed.
std::vector<std::string> ListNames(const std::string& dir);

// Makes to a new file holding the bytes of from.
void CopyFile(const std::string& from, const std::string& to);

// Makes dir an empty directory.
void EmptyDir(const std::string& dir);

// Empty when the directories hold the same names with the same bytes;
// otherwise what differs first.
std::string CompareDirs(const std::string& a, const std::string& b);

// The number that follows the last label (and blanks) in the last 64 KiB of
// the file at path; -1 when the label is not there.
double NumberAfter(const std::string& path, std::string_view label);

// The number just before word in the last line of the file at path, as in
// "12 files: 10 ok, 2 unsigned" (words split at blanks, a trailing comma
// dropped); -1 when the word is not there.
double NumberBefore(const std::string& path, std::string_view word);

}  // namespace bench

#endif  // SEALWRIGHT_BENCH_FILES_H_
