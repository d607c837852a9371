/*
 * Lists, copies, empties and compares directories, and picks single numbers out of log files. The
 * directory functions build on ListNames, whose sorted result lets two listings be compared as
 * they are. The two number readers look only at the tail of a log and give -1 when what they seek
 * is missing.
 */
#include "files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace bench {

std::string Join(const std::string& dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path.append(dir).append("/").append(name);
  return path;
}

std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  // readdir gives no set order, and CompareDirs needs one.
  std::sort(names.begin(), names.end());
  return names;
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

void EmptyDir(const std::string& dir) {
  ::mkdir(dir.c_str(), 0755);
  // The listing is complete before the first unlink, so removal cannot disturb the reading of the
  // directory.
  for (const std::string& name : ListNames(dir)) ::unlink(Join(dir, name).c_str());
}

namespace {

bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  constexpr size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> ba(new char[kChunk]), bb(new char[kChunk]);
  for (;;) {
    fa.read(ba.get(), kChunk);
    fb.read(bb.get(), kChunk);
    // Each pass asks both files for the same amount, so unequal counts mean unequal lengths.
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.get(), ba.get() + fa.gcount(), bb.get())) return false;
    // A short read marks the end of a; b must end there too.
    if (fa.gcount() == 0 || !fa) return !fb || fb.peek() == EOF;
  }
}

}  // namespace

std::string CompareDirs(const std::string& a, const std::string& b) {
  const std::vector<std::string> na = ListNames(a), nb = ListNames(b);
  // Without this, two directories that cannot be listed would count as equal.
  if (na.empty()) return a + " holds no files";
  if (na != nb) return a + " and " + b + " hold different names";
  for (const std::string& name : na) {
    if (!sameBytes(Join(a, name), Join(b, name))) return name + " differs";
  }
  return "";
}

namespace {

// The counts stand at the end of a log; reading only its tail keeps this
// process small, and the children it starts inherit its size.
std::string tailOf(const std::string& path) {
  constexpr std::streamoff kTail = 65536;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  // A shorter file is read from its start.
  in.seekg(size > kTail ? size - kTail : 0);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

double NumberAfter(const std::string& path, std::string_view label) {
  const std::string text = tailOf(path);
  // The label may match inside a longer word. If no number follows it, strtod makes the result 0,
  // not -1.
  size_t at = text.rfind(label);
  if (at == std::string::npos) return -1;
  at += label.size();
  while (at < text.size() && text[at] == ' ') ++at;
  return std::strtod(text.c_str() + at, nullptr);
}

double NumberBefore(const std::string& path, std::string_view word) {
  std::string text = tailOf(path);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // With no line break rfind gives npos, and npos + 1 is 0, so the whole text is taken.
  std::istringstream line(text.substr(text.rfind('\n') + 1));
  std::string previous, current;
  while (line >> current) {
    if (current.back() == ',') current.pop_back();
    if (current == word) {
      char* end = nullptr;
      const double n = std::strtod(previous.c_str(), &end);
      // The whole previous word must be a number. In "10 ok, 2 unsigned" the word "ok" gives 10; a
      // match on the first word has nothing before it and gives -1.
      return end != previous.c_str() && *end == '\0' ? n : -1;
    }
    previous = std::move(current);
  }
  return -1;
}

}  // namespace bench
