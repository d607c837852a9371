# cmake -DBUILD_DIR=... -DPREFIX=... -DCONFIG=... -DVERSION=...
#       -DBINDIR=... -DMANDIR=... -DDATADIR=... -DDOCDIR=...
#       -DBUILD_DATE=... -DBUILD_TEXT=... -P install_test.cmake
#
# Installs into an empty prefix, checks that every file lands in its GNU
# place and that the installed binaries run on their own: sealwright shows
# the build's Date and Build texts (empty unless the build was configured
# with them), the gate its version.

file(REMOVE_RECURSE "${PREFIX}")

set(config_args)
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                        ${config_args}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}${err}")
endif()

# The install layout, in the GNUInstallDirs places of the build.
foreach(path
    "${BINDIR}/sealwright"
    "${BINDIR}/sealwright-verify"
    "${BINDIR}/sealwright-manifest"
    "${MANDIR}/man1/sealwright-manifest.1"
    "${DATADIR}/bash-completion/completions/sealwright-manifest"
    "${DATADIR}/zsh/site-functions/_sealwright-manifest"
    "${MANDIR}/man1/sealwright.1"
    "${MANDIR}/man1/sealwright-verify.1"
    "${DATADIR}/bash-completion/completions/sealwright"
    "${DATADIR}/bash-completion/completions/sealwright-verify"
    "${DATADIR}/zsh/site-functions/_sealwright"
    "${DATADIR}/zsh/site-functions/_sealwright-verify"
    "${DATADIR}/fish/vendor_completions.d/sealwright.fish"
    "${DATADIR}/fish/vendor_completions.d/sealwright-verify.fish"
    "${DOCDIR}/LICENSE"
    "${DOCDIR}/README.md"
    "${DOCDIR}/examples/audits/password-policy.audit"
    "${DOCDIR}/examples/audits/unix/ssh-hardening.audit")
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# Run from a directory of its own so nothing of the build tree is at hand.
set(work "${PREFIX}/work")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${PREFIX}/${BINDIR}/sealwright" -V
                WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "Version: ${VERSION}\nDate:    ${BUILD_DATE}\nBuild:   ${BUILD_TEXT}\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed sealwright -V: status ${rc}\n"
                      "stdout: [${out}]\nexpected: [${expected}]\nstderr: [${err}]")
endif()
execute_process(COMMAND "${PREFIX}/${BINDIR}/sealwright-verify" --version
                WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "sealwright-verify ${VERSION}\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed sealwright-verify --version: status ${rc}\n"
                      "stdout: [${out}]\nexpected: [${expected}]\nstderr: [${err}]")
endif()

execute_process(COMMAND "${PREFIX}/${BINDIR}/sealwright-manifest" --version
                WORKING_DIRECTORY "${work}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "sealwright-manifest ${VERSION}\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed sealwright-manifest --version: status ${rc}\n"
                      "stdout: [${out}]\nexpected: [${expected}]\nstderr: [${err}]")
endif()

file(REMOVE_RECURSE "${PREFIX}")
