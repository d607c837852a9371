// The names the write path gives its own files beside a file it writes, so
// that gathering, the gate and the next run can tell them from inputs.
#ifndef SEALWRIGHT_PKG_FS_LEFTOVER_H_
#define SEALWRIGHT_PKG_FS_LEFTOVER_H_

#include <string>
#include <string_view>

namespace fs {

// ".NAME.sealwright-old": the complete old content of NAME, kept beside it
// while NAME is written in place, so that a failure or a killed run can put
// it back. base is NAME, without a directory.
std::string OldCopyName(std::string_view base);

// ".NAME.sealwright-new": the complete new content of NAME, named only for
// the instant of its rename over NAME.
std::string NewFileName(std::string_view base);

enum class Leftover {
  None,
  OldCopy,    // OldCopyName
  NewFile,    // NewFileName
  Temporary,  // ".NAME.tmp-" and 16 lower-case hexadecimal digits
};

// Which of the write path's own names base is, if any; for a name that is
// one, *of is set to the NAME it stands beside.
Leftover LeftoverKind(std::string_view base, std::string* of = nullptr);

}  // namespace fs

#endif  // SEALWRIGHT_PKG_FS_LEFTOVER_H_
