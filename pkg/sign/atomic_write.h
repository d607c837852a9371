// Writing a whole file so that a failure leaves the old one as it was.
#ifndef SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_
#define SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_

#include <string>
#include <string_view>

#include "pkg/util/error.h"
#include "pkg/util/file.h"

namespace sign {

// Makes head followed by body the whole content of the file at path, without
// first joining them in memory. With mustBe, only that file is written: when
// path leads elsewhere, or nowhere, nothing changes. Errors read
// "op path: reason".
util::Error WriteWholeFile(const std::string& path, std::string_view head, std::string_view body,
                           const util::FileId* mustBe = nullptr);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_ATOMIC_WRITE_H_
