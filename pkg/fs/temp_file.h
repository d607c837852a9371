// A file the write path makes beside the one it stands for, removed unless
// it is put into place: whatever way out of a write is taken, no temporary
// name is left behind.
#ifndef SEALWRIGHT_PKG_FS_TEMP_FILE_H_
#define SEALWRIGHT_PKG_FS_TEMP_FILE_H_

#include <sys/types.h>

#include <string>

#include "temp_name.h"
#include "util/error.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace fs {

// The errors below name the system call that failed; errnum() is its errno,
// from which callers make their own messages.
class TempFile {
 public:
  // Where a named temporary file's names come from: TempNameFor, unless a
  // test needs to know them beforehand.
  using NameSource = std::string (*)(const std::string& beside);

  // Makes a regular file without a name in the directory part of beside,
  // looked up from the directory open on dir (or AT_FDCWD), open for
  // writing, with mode less the creation mask. Fails with ENOTSUP where the
  // system or the file system makes no such file (see CreateUnnamed in
  // file_system.h).
  static util::Result<TempFile> Unnamed(int dir, const std::string& beside, mode_t mode);

  // Makes a regular file named ".NAME.tmp-" and 16 hexadecimal digits
  // beside beside (see TempNameFor), looked up from dir, open as access
  // (O_WRONLY or O_RDWR) says, with mode less the creation mask. A name is
  // taken only while nothing, not even a link, stands there; a taken name
  // is tried again with another, a hundred times at most.
  static util::Result<TempFile> Named(int dir, const std::string& beside, mode_t mode, int access,
                                      NameSource names = TempNameFor);

  TempFile(TempFile&& other) noexcept;
  // Discards the file held, and takes other's.
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Discard.
  ~TempFile() { Discard(); }

  // The file, while open.
  int fd() const { return fd_.get(); }
  // Its name from dir; empty while it has none.
  const std::string& name() const { return name_; }

  // Gives a file without a name one beside name for its rename over name:
  // NewFileName, which the next run removes should this one end before the
  // rename, or where that is taken or too long a temporary name. A name is
  // only ever taken while free, so whatever is there stays as it is. A
  // named file keeps its name. The signals that end a run are to be held
  // from here to Keep (see HeldSignals).
  [[nodiscard]] util::Error NameFor(const std::string& name);

  // Renames the file over name, looked up from dir, replacing whatever is
  // there; a file without a name is first named by NameFor. Kept, the file
  // is no longer removed. On failure it stays to be removed.
  [[nodiscard]] util::Error Keep(const std::string& name);

  // Gives the file the name name, looked up from dir, only while nothing
  // stands there: whatever does, a link included, stays as it is and this
  // fails with EEXIST. A temporary name goes once the file has the new
  // one. Kept, the file is no longer removed.
  [[nodiscard]] util::Error KeepWhereFree(const std::string& name);

  // Closes the file, giving close's result: a failed write can show only
  // there. Its name, if any, stays until it is kept or discarded.
  [[nodiscard]] util::Error Close();

  // The descriptor, given up to the caller.
  util::UniqueFd TakeFd() { return std::move(fd_); }

  // Closes the file and removes its name, unless it was kept; a file
  // without a name vanishes with its descriptor.
  void Discard();

 private:
  TempFile(int dir, util::UniqueFd fd, std::string name)
      : dir_(dir), fd_(std::move(fd)), name_(std::move(name)) {}

  int dir_;  // not owned
  util::UniqueFd fd_;
  std::string name_;  // from dir_; empty for none, or once kept
};

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_TEMP_FILE_H_
