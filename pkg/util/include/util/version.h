// The version of every command, and the build texts of the version display,
// fixed when a program is built.
#ifndef SEALWRIGHT_PKG_UTIL_VERSION_H_
#define SEALWRIGHT_PKG_UTIL_VERSION_H_

namespace sealwright {

// Date and Build are empty unless a packager sets them (the
// SEALWRIGHT_BUILD_DATE and SEALWRIGHT_BUILD_TEXT cache variables).
#ifndef SEALWRIGHT_BUILD_DATE
#define SEALWRIGHT_BUILD_DATE ""
#endif
#ifndef SEALWRIGHT_BUILD_TEXT
#define SEALWRIGHT_BUILD_TEXT ""
#endif
// The project's version in CMake, given to every target that uses this library.
#ifndef SEALWRIGHT_VERSION
#error "SEALWRIGHT_VERSION is set by the build (pkg/util/CMakeLists.txt)"
#endif
inline constexpr const char* kVersion = SEALWRIGHT_VERSION;
inline constexpr const char* kDate = SEALWRIGHT_BUILD_DATE;
inline constexpr const char* kBuild = SEALWRIGHT_BUILD_TEXT;

}  // namespace sealwright

#endif  // SEALWRIGHT_PKG_UTIL_VERSION_H_
