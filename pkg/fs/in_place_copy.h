// The copy of a file's old content kept beside it while it is written over
// in place, so that neither a failure nor the process's end leaves a mix of
// old and new; and the next run's recovery from such a copy.
#ifndef SEALWRIGHT_PKG_FS_IN_PLACE_COPY_H_
#define SEALWRIGHT_PKG_FS_IN_PLACE_COPY_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "fs/atomic_write.h"
#include "util/error.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace fs {

// A complete, synced copy of a file's old content, named OldCopyName beside
// it (see fs/leftover.h) from the moment it is complete until the
// file holds its new content whole and synced, or its old content again.
class OldContent {
 public:
  // Copies the content of the regular file name, looked up from the
  // directory open on dir (or AT_FDCWD), whose status as open for writing
  // is st. Changes nothing on failure; failures read "op path: reason", and
  // one with EACCES, EPERM or EROFS means that no copy can be kept there.
  static util::Result<OldContent> Keep(int dir, const std::string& name, const struct stat& st,
                                       const std::string& path);

  OldContent(OldContent&& other) noexcept = default;
  OldContent& operator=(OldContent&&) = delete;
  OldContent(const OldContent&) = delete;
  OldContent& operator=(const OldContent&) = delete;
  // Leaves the copy's name where neither Discard nor PutBack removed it.
  ~OldContent() = default;

  // The file holds its new content, synced: the copy goes.
  void Discard();

  // Writes the old content back into the file, open for writing on fd,
  // cuts it to its old size and syncs it; then the copy goes. Where that
  // fails the copy stays, for the next run to put back.
  util::Error PutBack(int fd, const std::string& path);

 private:
  OldContent(int dir, std::string name, util::UniqueFd fd, off_t size)
      : dir_(dir), name_(std::move(name)), fd_(std::move(fd)), size_(size) {}

  int dir_;            // not owned
  std::string name_;   // the copy's, looked up from dir_
  util::UniqueFd fd_;  // the copy, open for reading
  off_t size_;
};

// Before anything else is done to the file name in the directory open on
// dir (or AT_FDCWD), of which shownDir is the directory as shown ("" or
// ending in "/"): puts back the old content kept by a run that ended
// while writing it in place, and removes a new file that a run ended at its
// rename left under NewFileName. Only what the effective user, root or the
// file's owner made is used, and what another user may have put there is
// left alone. A failure to put the old content back reads "op path:
// reason"; the file is not to be used then.
util::Result<Recovery> RecoverInterrupted(int dir, const std::string& name,
                                          const std::string& shownDir, const std::string& path);

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_IN_PLACE_COPY_H_
