# SPDX-License-Identifier: Apache-2.0
#
# Run by CPack after staging, before a package is made (CPACK_PRE_BUILD_SCRIPTS).
# Puts the staged files where Debian's policy wants them; other packages
# keep the plain install layout.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/${CPACK_SEALWRIGHT_DOCDIR}")
  message(FATAL_ERROR "staged documentation not found in ${root}/${CPACK_SEALWRIGHT_DOCDIR}")
endif()

# gzip -n leaves out the name and time stamp, so the result depends on the
# content alone.
function(gzip_in_place path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${path} failed (${rc})")
  endif()
endfunction()

# Debian's zsh does not search share/zsh/site-functions; packages put their
# completions in share/zsh/vendor-completions instead.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${root}/*")
list(FILTER staged INCLUDE REGEX "/share/zsh/site-functions/[^/]+$")
foreach(from IN LISTS staged)
  get_filename_component(site_dir "${from}" DIRECTORY)
  get_filename_component(name "${from}" NAME)
  get_filename_component(zsh_dir "${site_dir}" DIRECTORY)
  file(MAKE_DIRECTORY "${zsh_dir}/vendor-completions")
  file(RENAME "${from}" "${zsh_dir}/vendor-completions/${name}")
  file(GLOB left "${site_dir}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${site_dir}")
  endif()
endforeach()

# As Debian's own packages do, leave out the compiler's version notes, which
# CPack's stripping keeps.
if(CPACK_SEALWRIGHT_OBJCOPY)
  file(GLOB programs LIST_DIRECTORIES false "${root}/${CPACK_SEALWRIGHT_BINDIR}/*")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_SEALWRIGHT_OBJCOPY}" --remove-section=.comment "${program}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "objcopy ${program} failed (${rc})")
    endif()
  endforeach()
endif()

# Manual pages are shipped compressed.
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${root}/${CPACK_SEALWRIGHT_MANDIR}/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
foreach(page IN LISTS pages)
  gzip_in_place("${page}")
endforeach()

# The licence text is in the copyright file's reference to
# /usr/share/common-licenses/Apache-2.0; a second copy is not wanted.
set(doc "${root}/${CPACK_SEALWRIGHT_DOCDIR}")
file(REMOVE "${doc}/LICENSE")
file(COPY "${CPACK_SEALWRIGHT_DEBIAN_DIR}/copyright" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY "${CPACK_SEALWRIGHT_DEBIAN_DIR}/changelog.Debian" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
gzip_in_place("${doc}/changelog.Debian")

file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_SEALWRIGHT_DEBIAN_DIR}/lintian-overrides"
     "${root}/share/lintian/overrides/sealwright")
