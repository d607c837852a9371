// Path helpers that work on the text alone, with "/" as the only separator.
#ifndef SEALWRIGHT_PKG_UTIL_PATH_H_
#define SEALWRIGHT_PKG_UTIL_PATH_H_

#include <string>
#include <string_view>

namespace util {

// The last element of path: "" gives ".", "a/b/" gives "b", "///" gives "/".
std::string BaseName(std::string_view path);

// What stands before path's last "/", from which its last element is looked
// up: "." for none, "/" for a name under the root; "a/b/" gives "a/b".
std::string DirectoryPart(std::string_view path);

// The lexically shortest path equivalent to path: repeated slashes merged,
// "." dropped, ".." resolved against the element before it.
std::string CleanPath(std::string_view path);

// dir and name joined by one "/", then cleaned.
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_PATH_H_
