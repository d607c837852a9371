// Writing a whole file so that a failure leaves the old one as it was.
#ifndef SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_
#define SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_

#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "pkg/util/error.h"
#include "pkg/util/file.h"

namespace sign {

// What a whole-file write may do beyond its name; the defaults are a plain
// write at a name from the working directory.
struct WriteOptions {
  // Only that file is written: when the name leads elsewhere, or nowhere,
  // nothing changes.
  const util::FileId* mustBe = nullptr;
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

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_
