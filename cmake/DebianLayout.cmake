# Run by CPack after staging, before a package is made (CPACK_PRE_BUILD_SCRIPTS).
# Debian's zsh does not search share/zsh/site-functions; packages put their
# completions in share/zsh/vendor-completions instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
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
endif()
