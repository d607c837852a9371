// The gate's gathering: regular files below the paths given, with every
// other kind of entry reported instead of followed or opened.
#ifndef SEALWRIGHT_PKG_FS_TREE_WALK_H_
#define SEALWRIGHT_PKG_FS_TREE_WALK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fs/filelist.h"
#include "fs/patterns.h"
#include "fs/read_file.h"
#include "util/result.h"

namespace fs {

// What stands at a gathered path.
enum class EntryType : uint8_t {
  Regular,
  Link,  // a symbolic link, never followed
  Fifo,
  Socket,
  CharDevice,
  BlockDevice,
  Other,  // anything else the system may have
};

// A few words for a type other than Regular: "symbolic link", "FIFO",
// "socket", "character device", "block device", "not a regular file".
const char* EntryTypeWords(EntryType type);

// Walks as FileList::FindFiles does (breadth first, each directory's
// entries in byte order, each path once), with these differences:
//
// - No symbolic link is followed, neither below a directory nor given as a
//   path; a link, FIFO, socket or device is gathered as such, never opened,
//   so a link can neither lead the walk out of the tree nor fan it out.
//   A path given with a final "/" names what the system resolves it to, as
//   always: "link/" is the directory a link leads to.
// - Each directory (device and inode) is listed once, however many paths
//   lead to it.
// - Below a directory given as a path, a regular file is gathered when
//   patterns keep its path relative to that directory, and any other entry
//   unless patterns exclude it. Paths given are gathered whatever the
//   patterns say.
//
// Fails as FindFiles does on a path whose status cannot be had ("stat
// path: reason") or a directory that cannot be listed ("open path: ...",
// "readdir path: ..."), and on a directory that another one replaced
// between its status and its listing ("open path: directory replaced while
// gathering"); a link that replaced it is gathered as a link.
class TreeWalk {
 public:
  static util::Result<TreeWalk> Gather(const std::vector<std::string>& paths,
                                       const Patterns& patterns);

  // The gathered paths, in order, and what each is.
  const std::vector<std::string>& paths() const { return found_.paths(); }
  EntryType TypeOf(size_t i) const { return types_[i]; }
  // Which file stood at paths()[i] when the walk looked: a reader holds
  // what it opened to this, so that a directory on the way swapped for a
  // link since cannot lead it out of the tree.
  const fs::FileId& IdOf(size_t i) const { return ids_[i]; }
  size_t size() const { return found_.size(); }
  // How many entries the walk looked at, directories included.
  size_t EntriesSeen() const { return seen_; }
  // The names found in directories that the write path gives its own files
  // (see pkg/util/leftover.h), which were not gathered, in the order found.
  const std::vector<std::string>& leftovers() const { return leftovers_; }

 private:
  util::Error walk(const std::vector<std::string>& paths, const Patterns& patterns);

  FileList found_;
  std::vector<EntryType> types_;  // one for each of found_.paths()
  std::vector<fs::FileId> ids_;   // likewise
  std::vector<std::string> leftovers_;
  size_t seen_ = 0;
};

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_TREE_WALK_H_
