#include "check/signed_file.h"

#include <cerrno>
#include <new>

#include "fs/atomic_write.h"
#include "fs/read_file.h"
#include "util/path.h"
#include "util/syserr.h"

namespace check {

util::Result<SignedFile> ReadSignedFile(const std::string& path, bool followLinks) {
  // Signed files are gathered as regular files; whatever stands at the name
  // by now must not hold up the rest of the batch.
  util::Result<fs::FileBytes> file =
      followLinks ? fs::ReadStoredFileThroughTrustedLinks(path) : fs::ReadStoredFile(path, false);
  if (!file.ok()) return file.error();

  const std::string_view bytes = file->bytes.view();
  sign::Signatures signatures;
  size_t offset = 0;
  // A file whose signature lines do not fit beside it fails as one that
  // could not be read.
  try {
    while (offset < bytes.size()) {
      std::string_view rest = bytes.substr(offset);
      size_t lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      util::Result<sign::Signature> signature = sign::ParseSignature(line);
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
                            const sign::Signatures& signatures, const fs::WriteOptions& options) {
  // Only the signature lines are assembled; the content goes out from where
  // it lies.
  std::string head;
  for (sign::Digest hash : {sign::Digest::SHA1, sign::Digest::SHA256}) {
    std::optional<sign::Signature> signature = signatures.FirstOf(hash);
    if (!signature) continue;
    head += signature->ToString();
    head += '\n';
  }
  return fs::WriteWholeFile(path, head, content, options);
}

}  // namespace check
