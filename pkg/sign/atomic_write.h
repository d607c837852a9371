// Writing a whole file so that a failure leaves the old one as it was.
#ifndef SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_
#define SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_

#include <string>
#include <string_view>

#include "pkg/sign/in_place_copy.h"
#include "pkg/util/error.h"
#include "pkg/util/file.h"
#include "pkg/util/result.h"

namespace sign {

// Makes head followed by body the whole content of the file at path, without
// first joining them in memory. With mustBe, only that file is written: when
// path leads elsewhere, or nowhere, nothing changes. Errors read
// "op path: reason".
util::Error WriteWholeFile(const std::string& path, std::string_view head, std::string_view body,
                           const util::FileId* mustBe = nullptr);

// Before anything else is done to the file at path (read or written):
// where an earlier run ended while writing it, puts back the old content
// that run kept beside it and removes the new file it left named for a
// rename (see RecoverInterrupted). A name that leads nowhere finds nothing.
// A failure reads "op path: reason"; the file is not to be used then.
util::Result<Recovery> RecoverInterruptedWrite(const std::string& path);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_
