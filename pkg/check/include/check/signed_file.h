// Signed files: reading one into its signature lines and content, and
// writing one whole.
#ifndef SEALWRIGHT_PKG_CHECK_SIGNED_FILE_H_
#define SEALWRIGHT_PKG_CHECK_SIGNED_FILE_H_

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "fs/atomic_write.h"
#include "fs/read_file.h"
#include "sign/signature.h"
#include "util/buffer.h"
#include "util/error.h"
#include "util/result.h"

namespace check {

// A file read whole: the bytes below its leading signature lines, and which
// file they came from. Moving it keeps content() valid; no bytes are copied.
class Content {
 public:
  Content() = default;
  Content(util::Buffer file, size_t offset, fs::FileId source = {}, mode_t mode = 0600)
      : file_(std::move(file)), offset_(offset), source_(source), mode_(mode) {}
  std::string_view view() const { return file_.view().substr(offset_); }
  // Every byte of the file, its signature lines included.
  std::string_view whole() const { return file_.view(); }
  // The signature lines above the content, as they stand in the file.
  std::string_view lines() const { return file_.view().substr(0, offset_); }
  const fs::FileId& source() const { return source_; }
  // The permission bits of the file read.
  mode_t mode() const { return mode_; }

 private:
  util::Buffer file_;
  size_t offset_ = 0;
  fs::FileId source_;
  mode_t mode_ = 0600;
};

// A signed file as read: its leading signature lines and the content.
struct SignedFile {
  Content content;
  sign::Signatures signatures;
};

// Splits the file at path into its leading signature lines and the content.
// Only a failure to read the file is an error; a FIFO, socket or device at
// path is one ("open path: not a regular file"), and so is a symbolic link
// at path without followLinks.
util::Result<SignedFile> ReadSignedFile(const std::string& path, bool followLinks = true);

// Writes the first SHA-1 and the first SHA-256 signature line of signatures,
// then content, as the whole file at path. The target is replaced whole or
// left as it was (see atomic_write.cpp for where that is not possible).
// With options.mustBe, path must still lead to that file (the one the
// content was read from); otherwise nothing is written and the error's
// reason is "file changed while being signed".
util::Error WriteSignedFile(const std::string& path, std::string_view content,
                            const sign::Signatures& signatures,
                            const fs::WriteOptions& options = {});

}  // namespace check

#endif  // SEALWRIGHT_PKG_CHECK_SIGNED_FILE_H_
