# SPDX-License-Identifier: Apache-2.0
#
# Install rules and packaging: the three programs (the signing tool, the
# manifest maker and the release gate), their manual pages and their shell completions go to the
# usual GNU places under the prefix; the licence, the
# README and the sample audits to the documentation directory.
include(GNUInstallDirs)

install(TARGETS sealwright sealwright-manifest sealwright-verify RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/sealwright.1 ${PROJECT_SOURCE_DIR}/docs/sealwright-manifest.1
              ${PROJECT_SOURCE_DIR}/docs/sealwright-verify.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads completions/<command> on demand; zsh finds _<command>
# through $fpath, which includes share/zsh/site-functions; fish loads
# <command>.fish from the vendor_completions.d of each of $XDG_DATA_DIRS.
foreach(command IN ITEMS sealwright sealwright-manifest sealwright-verify)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${command}.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${command})
  install(FILES ${PROJECT_SOURCE_DIR}/completions/_${command}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/${command}.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME sealwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "sealwright maintainers")
set(SEALWRIGHT_PACKAGE_CONTACT "sealwright maintainers <maintainers@sealwright.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT "${SEALWRIGHT_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sign and check audit files with RSA keys")
# One line per line of the Debian description, each short enough for a
# terminal (at most 80 columns).
set(CPACK_PACKAGE_DESCRIPTION
    "sealwright puts RSA signature lines (SHA-256 and SHA-1) at the top of audit
files and checks them with the matching public key. One run signs or checks
any number of files and directories, logs one line per file and closes with
a summary.

sealwright-manifest writes the signed manifest of a release: the SHA-256 of
every file, a name and a sequence number that only grows.

sealwright-verify is the release gate: it checks a signed release the same
way, against the signed manifest of the files it must hold and optionally a
pinned key, and exits non-zero unless every file is validly signed.")
set(CPACK_STRIP_FILES ON)
if(APPLE)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A packaging revision makes this a non-native package: its changelog is
# share/doc/sealwright/changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The README's key recipes use the openssl command line.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS openssl)
# The runtime libraries (libcrypto, RE2) are found from the binary itself, so
# the package depends on whatever versions it was built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

# The Debian copyright file and changelog, for cmake/DebianLayout.cmake to
# put into the package. The changelog's newest entry must name the version
# being packaged.
set(SEALWRIGHT_LICENSE Apache-2.0)
set(debian_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^sealwright \\(${debian_version}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in does not start with an entry for "
                      "${debian_version}: ${changelog_head}")
endif()
set(CPACK_SEALWRIGHT_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in
               ${CPACK_SEALWRIGHT_DEBIAN_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${CPACK_SEALWRIGHT_DEBIAN_DIR}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
               ${CPACK_SEALWRIGHT_DEBIAN_DIR}/lintian-overrides COPYONLY)
set(CPACK_SEALWRIGHT_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_SEALWRIGHT_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_SEALWRIGHT_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_SEALWRIGHT_OBJCOPY ${CMAKE_OBJCOPY})

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianLayout.cmake)

include(CPack)
