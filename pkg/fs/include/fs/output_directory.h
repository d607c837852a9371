// The directory a run writes every signed file into (-o), made where it is
// missing and opened once, before the first file is read.
#ifndef SEALWRIGHT_PKG_FS_OUTPUT_DIRECTORY_H_
#define SEALWRIGHT_PKG_FS_OUTPUT_DIRECTORY_H_

#include <string>

#include "util/error.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace fs {

class OutputDirectory {
 public:
  // Walks dir one element at a time from the working directory, following
  // the links the write rule allows (see FollowRule::Write), making each
  // missing directory of dir itself with mode 0755 (less the creation
  // mask), and opens the directory it ends at. Nothing is made through a
  // link that names nothing. Fails with "error creating dir: mkdir PREFIX:
  // reason", PREFIX the part of dir that could not be made or followed, or
  // with "output is not a directory: DIR". A link the rule refuses is no
  // failure here: nothing is made beyond it, and every write into the
  // directory is refused (see refused).
  static util::Result<OutputDirectory> Prepare(const std::string& dir);

  // Whether a link on the way was refused: writes into it fail with EACCES.
  bool refused() const { return !dir_; }
  // The directory held open, from which every output name is looked up;
  // -1 when refused.
  int fd() const { return dir_.get(); }

 private:
  explicit OutputDirectory(util::UniqueFd dir) : dir_(std::move(dir)) {}
  util::UniqueFd dir_;
};

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_OUTPUT_DIRECTORY_H_
