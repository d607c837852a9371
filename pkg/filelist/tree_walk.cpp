#include "pkg/filelist/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "pkg/util/path.h"
#include "pkg/util/syserr.h"

namespace filelist {
namespace {

// The relative path of a given path: it has none, and patterns pass it.
constexpr size_t kGiven = static_cast<size_t>(-1);

EntryType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::Regular;
  if (S_ISLNK(mode)) return EntryType::Link;
  if (S_ISFIFO(mode)) return EntryType::Fifo;
  if (S_ISSOCK(mode)) return EntryType::Socket;
  if (S_ISCHR(mode)) return EntryType::CharDevice;
  if (S_ISBLK(mode)) return EntryType::BlockDevice;
  return EntryType::Other;
}

// Where the names below the directory given as dir begin in the paths
// joined to it: after its cleaned path and a "/", which "." and "/" lack.
size_t relativeStart(const std::string& dir) {
  std::string clean = util::CleanPath(dir);
  if (clean == ".") return 0;
  if (clean == "/") return 1;
  return clean.size() + 1;
}

// Lists the directory at path, which the walk's status call saw as st:
// opened without following a link that replaced it since, and held to
// being that directory, so that what is listed is what was looked at.
util::Error listDirectory(const std::string& path, const struct stat& st,
                          std::vector<std::string>* names) {
  names->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return util::SysError("open", path, errno);
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
    ::close(fd);
    return util::Error::New("open " + path + ": directory replaced while gathering");
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(fd);
    return util::SysError("open", path, err);
  }
  int err = 0;
  for (;;) {
    errno = 0;  // readdir reports both the end and a failure with nullptr
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names->emplace_back(name);
  }
  ::closedir(dir);
  if (err != 0) return util::SysError("readdir", path, err);
  std::sort(names->begin(), names->end());
  return {};
}

}  // namespace

const char* EntryTypeWords(EntryType type) {
  switch (type) {
    case EntryType::Regular:
      return "regular file";
    case EntryType::Link:
      return "symbolic link";
    case EntryType::Fifo:
      return "FIFO";
    case EntryType::Socket:
      return "socket";
    case EntryType::CharDevice:
      return "character device";
    case EntryType::BlockDevice:
      return "block device";
    case EntryType::Other:
      break;
  }
  return "not a regular file";
}

util::Result<TreeWalk> TreeWalk::Gather(const std::vector<std::string>& paths,
                                        const Patterns& patterns) {
  TreeWalk tree;
  try {
    if (util::Error err = tree.walk(paths, patterns)) return err;
  } catch (const std::bad_alloc&) {
    return util::Error::New(util::Reason(ENOMEM));
  }
  return tree;
}

util::Error TreeWalk::walk(const std::vector<std::string>& paths, const Patterns& patterns) {
  // The pending paths, and for each where its name relative to the
  // directory given begins (kGiven for the paths given). A path is dropped
  // once looked at: only the gathered list is kept.
  std::vector<std::string> pending = paths;
  std::vector<size_t> relative(pending.size(), kGiven);
  std::set<std::pair<dev_t, ino_t>> listed;
  std::vector<std::string> names;

  auto add = [&](const std::string& path, EntryType type) {
    const size_t before = found_.size();
    found_.Add(path);
    if (found_.size() != before) types_.push_back(type);
  };

  for (size_t i = 0; i < pending.size(); ++i) {
    const std::string path = std::move(pending[i]);
    std::string().swap(pending[i]);
    ++seen_;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return util::SysError("stat", path, errno);
    const EntryType type = typeOf(st.st_mode);
    const bool given = relative[i] == kGiven;
    const std::string_view rel =
        given ? std::string_view() : std::string_view(path).substr(relative[i]);
    if (type == EntryType::Regular) {
      if (given || patterns.Keeps(rel)) add(path, type);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (given || !patterns.Excluded(rel)) add(path, type);
      continue;
    }
    if (!listed.insert({st.st_dev, st.st_ino}).second) continue;
    if (util::Error err = listDirectory(path, st, &names)) {
      // A link put in the directory's place since its status was taken is
      // a link like any other (the open refuses it with ELOOP, or ENOTDIR
      // where O_DIRECTORY is checked first).
      struct stat now;
      const bool link = (err.errnum() == ELOOP || err.errnum() == ENOTDIR) &&
                        ::lstat(path.c_str(), &now) == 0 && S_ISLNK(now.st_mode);
      if (!link) return err;
      add(path, EntryType::Link);
      continue;
    }
    const size_t start = given ? relativeStart(path) : relative[i];
    for (const std::string& name : names) {
      pending.push_back(util::JoinPath(path, name));
      relative.push_back(start);
    }
  }
  return {};
}

}  // namespace filelist
