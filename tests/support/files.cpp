/*
 * Gives the tests temporary directories and simple ways to read, write and list files. Helpers
 * that set up, write or clean up report trouble as a gtest failure in the running test, while the
 * reading and listing ones return an empty result. ScratchDir makes one shared directory on first
 * use and registers its removal for program exit.
 */
#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace testing_support {

std::string MakeTempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp then replaces the X characters inside this very
  // string, so path afterwards holds the real name.
  std::string path = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << path << ": " << std::strerror(errno);
    return path;
  }
  ::chmod(path.c_str(), 0755);
  return path;
}

void RemoveTree(const std::string& dir) {
  // A fixture whose setup was skipped has an empty name, and there is nothing to remove.
  if (dir.empty()) return;
  std::error_code err;
  // Directories a test closed must be opened again before they can be emptied.
  for (auto it = std::filesystem::recursive_directory_iterator(
           dir, std::filesystem::directory_options::skip_permission_denied, err);
       !err && it != std::filesystem::recursive_directory_iterator(); it.increment(err)) {
    // Runs before the iterator steps into the directory, so a closed one is open by then. Links
    // are left out because chmod would follow them and could change something outside the tree.
    if (it->is_directory(err) && !it->is_symlink(err)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(dir.c_str(), 0755);
  std::filesystem::remove_all(dir, err);
  if (err) ADD_FAILURE() << "cannot remove " << dir << ": " << err.message();
}

std::string ReadFileText(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st;
  // The size only saves reallocations; the loop below reads to the end whatever it says.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

void WriteFileText(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  out.close();
  // Checked after close, because data still in the buffer may fail only when it is flushed.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  // readdir gives entries in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListTree(const std::string& dir) {
  std::vector<std::string> paths;
  // The empty string stands for dir itself; other entries are directories still to be listed,
  // relative to dir.
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    std::string rel = pending.back();
    pending.pop_back();
    for (const std::string& name : ListDir(rel.empty() ? dir : Under(dir, rel))) {
      std::string path = rel.empty() ? name : Under(rel, name);
      paths.push_back(path);
      struct stat st;
      // With lstat a link to a directory is listed but not entered, so a loop of links cannot keep
      // the walk going.
      if (::lstat(Under(dir, path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        pending.push_back(path);
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string Under(const std::string& dir, const std::string& name) { return dir + "/" + name; }

const std::string& ScratchDir() {
  // Never destroyed, so that the exit handler can still read it.
  static const std::string* dir = [] {
    auto* path = new std::string(MakeTempDir("sealwright-scratch"));
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return path;
  }();
  return *dir;
}

// A name used twice overwrites the earlier text, so tests that share the directory need names of
// their own.
std::string ScratchFile(const std::string& name, const std::string& text) {
  std::string path = Under(ScratchDir(), name);
  WriteFileText(path, text);
  return path;
}

}  // namespace testing_support
