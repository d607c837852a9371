// What the systems we run on do differently with files, one function per
// facility, so that everything else is the same everywhere.
#ifndef SEALWRIGHT_PKG_SIGN_FILE_SYSTEM_H_
#define SEALWRIGHT_PKG_SIGN_FILE_SYSTEM_H_

#include <sys/stat.h>
#include <sys/types.h>

namespace sign {

// How many symbolic links the system follows in one name before it gives up.
int symlinkLimit();

// Sets aside size bytes for the file open on fd where the file system can
// do so; 0, or ENOSPC or EDQUOT when they are not there. Other failures
// (a file system that cannot set space aside) give 0: the write will tell.
int reserveSpace(int fd, off_t size);

// Gives the file open on to the extended attributes and the access control
// list of the file open on from, whose status is st, and where the system
// has them its file flags; 0, or the errno of the first that could not be
// given.
int copyExtendedAttributes(int from, int to, const struct stat& st);

}  // namespace sign

#endif  // SEALWRIGHT_PKG_SIGN_FILE_SYSTEM_H_
