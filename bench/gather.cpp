// Gathers the files beneath one directory once and reports how long it
// took, in this process, on standard error as "files=N ms=T". Mode "tool"
// uses the tool's own gathering; mode "walk" is its floor: a plain
// depth-first walk that asks each entry's status, as gathering must, and
// keeps nothing but a count.
//
//   sealwright_bench_gather tool|walk DIR
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fs/filelist.h"

namespace {

bool walk(const std::string& path, long* files) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    ++*files;
    return true;
  }
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::string child;
  for (const std::string& name : names) {
    child.assign(path).append("/").append(name);
    if (!walk(child, files)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "tool" && mode != "walk") {
    std::fprintf(stderr, "usage: sealwright_bench_gather tool|walk DIR\n");
    return 2;
  }
  long files = 0;
  bool ok = true;
  fs::FileList list;  // outlives the timing: freeing it is no part of gathering
  const auto start = std::chrono::steady_clock::now();
  if (mode == "tool") {
    ok = !list.FindFiles({argv[2]});
    files = static_cast<long>(list.size());
  } else {
    ok = walk(argv[2], &files);
  }
  const auto end = std::chrono::steady_clock::now();
  if (!ok) {
    std::fprintf(stderr, "sealwright_bench_gather: cannot gather %s\n", argv[2]);
    return 1;
  }
  std::fprintf(stderr, "files=%ld ms=%.3f\n", files,
               std::chrono::duration<double, std::milli>(end - start).count());
  return 0;
}
