// Expands file and directory arguments into an ordered list of regular files.
#ifndef SEALWRIGHT_PKG_FS_FILELIST_H_
#define SEALWRIGHT_PKG_FS_FILELIST_H_

#include <cstddef>
#include <string>
#include <vector>

#include "util/error.h"
#include "util/result.h"

namespace fs {

class FileList {
 public:
  // The regular files reachable from paths, gathered as FindFiles does into
  // a new list; its error when the walk fails.
  static util::Result<FileList> Gather(const std::vector<std::string>& paths);

  // Gathers every regular file reachable from paths, breadth-first, each
  // directory's entries in byte order of their names, leaving out the
  // names that the write path gives its own files (see leftovers()).
  // Symbolic links are followed; a directory that is one of its own
  // ancestors on the walk ends it as a symbolic link loop. Stops at the
  // first failure, keeping what was gathered before it. Keeps the files
  // gathered by earlier calls. Running out of memory is such a failure:
  // "cannot allocate memory".
  util::Error FindFiles(const std::vector<std::string>& paths);

  // Appends path unless an equal text is already in the list.
  void Add(const std::string& path) { Add(std::string(path)); }
  // The same, taking over path's text rather than copying it.
  void Add(std::string&& path);

  // The gathered files, in order.
  const std::vector<std::string>& paths() const { return files_; }

  // The number of gathered files.
  size_t size() const { return files_.size(); }

  // The names found in directories that the write path gives its own files
  // (see fs/leftover.h), which were not gathered, in the order found.
  const std::vector<std::string>& leftovers() const { return leftovers_; }

 private:
  // The duplicate index of files_, so that Add takes constant time: open
  // addressing over the paths' hashes, each slot naming its file by
  // position. It holds no texts and no pointers, so it survives copies and
  // moves of the list and the growth of files_.
  struct Slot {
    size_t hash = 0;
    size_t file = 0;  // position in files plus one; 0 for a free slot
  };
  void growIndex();
  // FindFiles, which may throw std::bad_alloc.
  util::Error walk(const std::vector<std::string>& paths);

  std::vector<std::string> files_;
  std::vector<std::string> leftovers_;
  std::vector<std::string> sources_;  // pending paths; every visited one afterwards
  std::vector<Slot> index_;           // a power of two in size, at most half full
};

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_FILELIST_H_
