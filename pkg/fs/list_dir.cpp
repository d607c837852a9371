#include "list_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "util/syserr.h"

namespace fs {

util::Error ListDir(const std::string& path, std::vector<ListedEntry>* entries) {
  // Clearing keeps the capacity, so one vector serves every directory of a walk.
  entries->clear();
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
    entries->push_back({std::string(name), {}});
  }
  if (err == 0) {
    // The same outcome as a status call by the whole path made now, an
    // entry removed since the listing included.
    const int at = dirfd(dir);
    for (ListedEntry& entry : *entries) {
      struct stat st;
      if (fstatat(at, entry.name.c_str(), &st, 0) != 0) {
        entry.status.error = errno;
      } else {
        entry.status = {st.st_dev, st.st_ino, st.st_mode, 0};
      }
    }
  }
  closedir(dir);
  if (err != 0) return util::SysError("readdir", path, err);
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned values, as memcmp does.
  std::sort(entries->begin(), entries->end(),
            [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
  return {};
}

}  // namespace fs
