#include "pkg/sign/signed_file.h"

#include <cerrno>
#include <new>

#include "pkg/sign/atomic_write.h"
#include "pkg/util/file.h"
#include "pkg/util/syserr.h"

namespace sign {

util::Result<SignedFile> ReadSignedFile(const std::string& path, bool followLinks) {
  // Signed files are gathered as regular files; whatever stands at the name
  // by now must not hold up the rest of the batch.
  util::Result<util::FileBytes> file = util::ReadStoredFile(path, followLinks);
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
  return SignedFile{Content(std::move(file->bytes), offset, file->id), std::move(signatures)};
}

util::Error WriteSignedFile(const std::string& path, std::string_view content,
                            const Signatures& signatures, const util::FileId* mustBe) {
  // Only the signature lines are assembled; the content goes out from where
  // it lies.
  std::string head;
  for (Digest hash : {Digest::SHA1, Digest::SHA256}) {
    std::optional<Signature> signature = signatures.FirstOf(hash);
    if (!signature) continue;
    head += signature->ToString();
    head += '\n';
  }
  return WriteWholeFile(path, head, content, mustBe);
}

}  // namespace sign
