// Writing a whole file so that a failure leaves the old one as it was.
#ifndef SEALWRIGHT_PKG_FS_ATOMIC_WRITE_H_
#define SEALWRIGHT_PKG_FS_ATOMIC_WRITE_H_

#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "fs/read_file.h"
#include "util/error.h"
#include "util/result.h"

namespace fs {

// What a whole-file write may do beyond its name; the defaults are a plain
// write at a name from the working directory.
struct WriteOptions {
  // Only that file is written: when the name leads elsewhere, or nowhere,
  // nothing changes.
  const fs::FileId* mustBe = nullptr;
  // The permission bits of a file made new, less the creation mask.
  mode_t newMode = 0644;
  // The directory name is looked up from, held open by the caller (an
  // output directory opened once for a whole run), or AT_FDCWD.
  int dir = AT_FDCWD;
  // The name looked up from dir; empty: the path itself.
  std::string name;
};

// Makes head followed by body the whole content of the file at path, without
// first joining them in memory. Errors read "op path: reason", whatever
// options.name is looked up as.
util::Error WriteWholeFile(const std::string& path, std::string_view head, std::string_view body,
                           const WriteOptions& options = {});

// What RecoverInterruptedWrite found and did: the names, as shown, of a copy it
// put back and of a new file it removed; empty for none.
struct Recovery {
  std::string restoredFrom;
  std::string removed;
};

// Before anything else is done to the file at path (read or written):
// where an earlier run ended while writing it, puts back the old content
// that run kept beside it and removes the new file it left named for a
// rename (see RecoverInterrupted). The file is name looked up from the
// directory open on base, as for WriteWholeFile (empty name: path from the
// working directory). A name that leads nowhere finds nothing. A failure
// reads "op path: reason"; the file is not to be used then.
util::Result<Recovery> RecoverInterruptedWrite(const std::string& path, int base = AT_FDCWD,
                                               const std::string& name = "");

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_ATOMIC_WRITE_H_
