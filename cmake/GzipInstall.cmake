# fg_install_gzipped(<source> DESTINATION <dir> [RENAME <name>]
#                    [COMPONENT <c> [EXCLUDE_FROM_ALL]])
#
# Compresses <source> at build time with gzip -9n (no name or time stamp, so
# the same text always gives the same bytes) and installs the result into
# <dir> as <name> (default: the source's name plus ".gz"). Manual pages and
# Debian's changelog are installed this way, as man and lintian expect them.
# <source> lies in this project's tree, also when it is built inside another
# project's.
function(fg_install_gzipped source)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EXCLUDE_FROM_ALL" "DESTINATION;RENAME;COMPONENT" "")
  get_filename_component(name "${source}" NAME)
  if(NOT arg_RENAME)
    set(arg_RENAME "${name}.gz")
  endif()
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
  set(compressed "${PROJECT_BINARY_DIR}/gzipped/${relative}.gz")
  get_filename_component(compressed_dir "${compressed}" DIRECTORY)

  add_custom_command(
    OUTPUT "${compressed}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${compressed_dir}"
    COMMAND gzip -9 -n -c "${source}" > "${compressed}"
    DEPENDS "${source}"
    COMMENT "Compressing ${relative}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${relative}" target)
  add_custom_target(${target} ALL DEPENDS "${compressed}")

  set(component_args)
  if(arg_COMPONENT)
    set(component_args COMPONENT ${arg_COMPONENT})
  endif()
  if(arg_EXCLUDE_FROM_ALL)
    list(APPEND component_args EXCLUDE_FROM_ALL)
  endif()
  install(FILES "${compressed}" DESTINATION "${arg_DESTINATION}"
          RENAME "${arg_RENAME}" ${component_args})
endfunction()
