#include "pkg/filelist/list_dir.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "pkg/util/syserr.h"

namespace filelist {

util::Error ListDir(const std::string& path, std::vector<std::string>* names) {
  // Clearing keeps the capacity, so one vector serves every directory of a walk.
  names->clear();
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return util::SysError("open", path, errno);
  int err = 0;
  for (;;) {
    errno = 0;  // readdir reports both the end and a failure with nullptr
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names->emplace_back(name);
  }
  closedir(dir);
  if (err != 0) return util::SysError("readdir", path, err);
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values, as memcmp does.
  std::sort(names->begin(), names->end());
  return {};
}

}  // namespace filelist
