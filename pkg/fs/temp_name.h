// Names for the temporary files of the write path.
#ifndef SEALWRIGHT_PKG_FS_TEMP_NAME_H_
#define SEALWRIGHT_PKG_FS_TEMP_NAME_H_

#include <string>

namespace fs {

// A hidden name beside target, new at each call: ".NAME.tmp-" and 16
// hexadecimal digits, with NAME the base name of target cut to at most 120
// bytes between two UTF-8 characters. Only exclusive creation makes such a
// name safe to use.
std::string TempNameFor(const std::string& target);

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_TEMP_NAME_H_
