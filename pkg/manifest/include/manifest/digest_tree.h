// The files of a release tree and their SHA-256 digests, for its manifest.
#ifndef SEALWRIGHT_PKG_MANIFEST_DIGEST_TREE_H_
#define SEALWRIGHT_PKG_MANIFEST_DIGEST_TREE_H_

#include <string>
#include <vector>

#include "fs/patterns.h"
#include "manifest/format.h"
#include "util/result.h"

namespace manifest {

// An entry for every regular file under dir whose path relative to dir
// filter keeps, in byte order of the printed paths. Links are never
// followed below dir: a kept link, device, FIFO or socket fails the whole
// tree ("dir/x: symbolic link, not a regular file"), as does a name
// holding a CR or LF, or any failed call ("open dir/x: reason").
util::Result<std::vector<Entry>> DigestTree(const std::string& dir, const fs::Patterns& filter);

}  // namespace manifest

#endif  // SEALWRIGHT_PKG_MANIFEST_DIGEST_TREE_H_
