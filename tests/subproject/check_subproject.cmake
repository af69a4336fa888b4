# Configures a small outer project that takes this tree in with
# add_subdirectory(), builds the model library and one of the tree's own
# generated files there, and checks that the tree kept to itself: no build
# type forced on the outer project, no tests or benchmarks of its own, no
# CPack configuration in the outer build, its generated files in its own
# binary folder.
#
#   cmake -DFG_TREE=<this tree> -DWORK=<scratch folder> -DGENERATOR=<g>
#         -DCXX=<compiler> -P check_subproject.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endfunction()

run("configuring the outer project"
  ${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}" -B "${WORK}" -G "${GENERATOR}"
  -DCMAKE_CXX_COMPILER=${CXX} -DFG_TREE=${FG_TREE} -DFG_BUILD_APP=OFF -DFG_WARNINGS_AS_ERRORS=ON)

include("${WORK}/seen.cmake")
set(problems)
if(NOT seen_build_type STREQUAL "")
  list(APPEND problems "the build type was set to \"${seen_build_type}\"")
endif()
if(seen_tests OR seen_bench)
  list(APPEND problems "tests (${seen_tests}) or benchmarks (${seen_bench}) are on by default")
endif()
foreach(cpack_file CPackConfig.cmake CPackSourceConfig.cmake)
  if(EXISTS "${WORK}/${cpack_file}")
    list(APPEND problems "${cpack_file} was written into the outer project's build")
  endif()
endforeach()
if(problems)
  string(JOIN "; " problems ${problems})
  message(FATAL_ERROR "as a subproject: ${problems}")
endif()

# the model library, and the compressed changelog of the package rules in
# the tree's own binary folder
run("building the model library" ${CMAKE_COMMAND} --build "${WORK}" --target fg_model)
run("compressing the changelog"
  ${CMAKE_COMMAND} --build "${WORK}" --target gzip_packaging_debian_changelog)
set(changelog "${seen_fg_binary_dir}/gzipped/packaging/debian/changelog.gz")
if(NOT EXISTS "${changelog}")
  message(FATAL_ERROR "the compressed changelog is not at ${changelog}")
endif()
message(STATUS "configured and built as a subproject in ${WORK}")
