# Install rules and packaging: the binary, its manual page and the shell
# completions go to the usual GNU places under the prefix.
include(GNUInstallDirs)

install(TARGETS sealwright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/sealwright.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads completions/<command> on demand; zsh finds _<command>
# through $fpath, which includes share/zsh/site-functions.
install(FILES ${PROJECT_SOURCE_DIR}/completions/sealwright.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME sealwright)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_sealwright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME sealwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "sealwright maintainers")
set(SEALWRIGHT_PACKAGE_CONTACT "sealwright maintainers <maintainers@sealwright.invalid>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT "${SEALWRIGHT_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sign and check audit files with RSA keys")
set(CPACK_PACKAGE_DESCRIPTION
    "sealwright puts RSA signature lines (SHA-256 and SHA-1) at the top of audit files and checks them with the matching public key.")
set(CPACK_STRIP_FILES ON)
if(APPLE)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The runtime libraries (libcrypto, RE2) are found from the binary itself, so
# the package depends on whatever versions it was built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianLayout.cmake)

include(CPack)
