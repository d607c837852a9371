#include "pkg/sign/signed_file.h"

#include <fcntl.h>

#include <cerrno>
#include <new>

#include "pkg/sign/atomic_write.h"
#include "pkg/sign/link_walk.h"
#include "pkg/util/file.h"
#include "pkg/util/path.h"
#include "pkg/util/syserr.h"

namespace sign {

namespace {

// Reads the file at path, following its links by hand: in a sticky,
// world-writable directory such as /tmp, only a link that belongs to this
// user or to the directory's owner, whatever the system's own setting, so
// that another user's link there cannot make us read, and sign into a file
// they can read, what only we may read. The directory that holds the file
// is the one the walk looked at, and a link put at the file's name after
// the walk is walked again.
util::Result<util::FileBytes> readWithoutPlantedLinks(const std::string& path) {
  // Most names hold no link: then the system's lookup is the walk.
  util::Result<util::FileBytes> plain = util::ReadStoredFileWithoutLinks(path);
  if (plain.ok() || (plain.error().errnum() != ELOOP && plain.error().errnum() != ENOTSUP)) {
    return plain;
  }
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    util::Result<Resolved> resolved = ResolveLinks(AT_FDCWD, path, path, FollowRule::Read);
    if (!resolved.ok()) return resolved.error();
    if (resolved->lstatErrno != 0) return util::SysError("open", path, resolved->lstatErrno);
    util::Result<Directory> dir = OpenDirectoryOf(AT_FDCWD, *resolved, path);
    if (!dir.ok()) return dir.error();
    util::Result<util::FileBytes> file =
        util::ReadStoredFileAt(dir->fd(), util::BaseName(resolved->name), path);
    if (file.ok() || file.error().errnum() != ELOOP || attempt == kAttempts) return file;
  }
}

}  // namespace

util::Result<SignedFile> ReadSignedFile(const std::string& path, bool followLinks) {
  // Signed files are gathered as regular files; whatever stands at the name
  // by now must not hold up the rest of the batch.
  util::Result<util::FileBytes> file =
      followLinks ? readWithoutPlantedLinks(path) : util::ReadStoredFile(path, false);
  if (!file.ok()) return file.error();

  const std::string_view bytes = file->bytes.view();
  Signatures signatures;
  size_t offset = 0;
  // A file whose signature lines do not fit beside it fails as one that
  // could not be read.
  try {
    while (offset < bytes.size()) {
      std::string_view rest = bytes.substr(offset);
      size_t lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      util::Result<Signature> signature = ParseSignature(line);
      // The first line that is no signature line begins the content.
      if (!signature.ok()) break;
      signatures.push_back(*signature);
      offset += lf == std::string_view::npos ? rest.size() : lf + 1;
    }
  } catch (const std::bad_alloc&) {
    return util::SysError("read", path, ENOMEM);
  }
  return SignedFile{Content(std::move(file->bytes), offset, file->id, file->mode),
                    std::move(signatures)};
}

util::Error WriteSignedFile(const std::string& path, std::string_view content,
                            const Signatures& signatures, const WriteOptions& options) {
  // Only the signature lines are assembled; the content goes out from where
  // it lies.
  std::string head;
  for (Digest hash : {Digest::SHA1, Digest::SHA256}) {
    std::optional<Signature> signature = signatures.FirstOf(hash);
    if (!signature) continue;
    head += signature->ToString();
    head += '\n';
  }
  return WriteWholeFile(path, head, content, options);
}

}  // namespace sign
