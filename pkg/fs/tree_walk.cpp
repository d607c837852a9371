#include "fs/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "fs/leftover.h"
#include "util/path.h"
#include "util/syserr.h"
#include "util/unique_fd.h"

namespace fs {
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

// A directory open for listing, closed when it goes.
class OpenDirectory {
 public:
  OpenDirectory() = default;
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  ~OpenDirectory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }

  // Opens the directory at path, which the walk's status call saw as st:
  // without following a link that replaced it since, and held to being
  // that directory, so that what is listed is what was looked at.
  util::Error Open(const std::string& path, const struct stat& st) {
    util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return util::SysError("open", path, errno);
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
        opened.st_ino != st.st_ino) {
      return util::Error::OnPath("open", path, "directory replaced while gathering");
    }
    dir_ = ::fdopendir(fd.get());
    if (dir_ == nullptr) return util::SysError("open", path, errno);
    static_cast<void>(fd.release());  // the directory stream owns it now
    return {};
  }

  // Replaces names with the entries, without "." and "..", in byte order.
  util::Error List(const std::string& path, std::vector<std::string>* names) {
    names->clear();
    for (;;) {
      errno = 0;  // readdir reports both the end and a failure with nullptr
      const dirent* entry = ::readdir(dir_);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      names->emplace_back(name);
    }
    if (errno != 0) return util::SysError("readdir", path, errno);
    std::sort(names->begin(), names->end());
    return {};
  }

  // The status of the entry name, not following a link.
  bool StatOf(const std::string& name, struct stat* st) const {
    return ::fstatat(::dirfd(dir_), name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
  }

 private:
  DIR* dir_ = nullptr;
};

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
  // FindFiles keeps one list of pending paths, each looked at in turn, a
  // directory's entries appended as it is listed. Here each entry is
  // looked at as its directory is listed, and only directories wait: the
  // files come out in the same order (the paths given first, then the
  // entries of each directory in the order the directories are listed,
  // which is the order they were found in), but no file's path waits in a
  // list beside the gathered one, and each status is taken from the open
  // directory instead of by its whole path.
  struct Pending {
    std::string path;
    size_t relative;  // where the names below the directory given begin
    struct stat st;   // the directory as its status showed it
  };
  std::deque<Pending> directories;
  std::set<std::pair<dev_t, ino_t>> listed;
  std::vector<std::string> names;

  // Takes what stands at path, st its status; relative is kGiven for a
  // path given. The path's text moves into the list: a walk holds each
  // path once.
  auto take = [&](std::string path, size_t relative, const struct stat& st) {
    ++seen_;
    const EntryType type = typeOf(st.st_mode);
    const bool given = relative == kGiven;
    const std::string_view rel =
        given ? std::string_view() : std::string_view(path).substr(relative);
    if (S_ISDIR(st.st_mode)) {
      directories.push_back({std::move(path), relative, st});
      return;
    }
    // An include pattern chooses among regular files only: no pattern but
    // an exclusion hides a link.
    const bool keep =
        given || (type == EntryType::Regular ? patterns.Keeps(rel) : !patterns.Excluded(rel));
    if (!keep) return;
    const size_t before = found_.size();
    found_.Add(std::move(path));
    if (found_.size() != before) {
      types_.push_back(type);
      ids_.push_back({st.st_dev, st.st_ino});
    }
  };

  for (const std::string& path : paths) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return util::SysError("stat", path, errno);
    take(path, kGiven, st);
  }
  for (; !directories.empty(); directories.pop_front()) {
    Pending& dir = directories.front();
    if (!listed.insert({dir.st.st_dev, dir.st.st_ino}).second) continue;
    OpenDirectory open;
    if (util::Error err = open.Open(dir.path, dir.st)) {
      // A link put in the directory's place since its status was taken is
      // a link like any other (the open refuses it with ELOOP, or ENOTDIR
      // where O_DIRECTORY is checked first).
      struct stat now;
      const bool link = (err.errnum() == ELOOP || err.errnum() == ENOTDIR) &&
                        ::lstat(dir.path.c_str(), &now) == 0 && S_ISLNK(now.st_mode);
      if (!link) return err;
      --seen_;  // looked at once already, as a directory
      take(std::move(dir.path), dir.relative, now);
      continue;
    }
    if (util::Error err = open.List(dir.path, &names)) return err;
    const size_t start = dir.relative == kGiven ? relativeStart(dir.path) : dir.relative;
    for (const std::string& name : names) {
      std::string path = util::JoinPath(dir.path, name);
      // The write path's own files are no policies: they are reported, not
      // judged, unless the patterns leave them out.
      if (fs::LeftoverKind(name) != fs::Leftover::None) {
        if (!patterns.Excluded(std::string_view(path).substr(start))) {
          leftovers_.push_back(std::move(path));
        }
        continue;
      }
      struct stat st;
      if (!open.StatOf(name, &st)) return util::SysError("stat", path, errno);
      take(std::move(path), start, st);
    }
  }
  return {};
}

}  // namespace fs
