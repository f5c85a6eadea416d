# The third-party libraries a platform's build compiles itself
# (cmake/windows/libraries.cmake, cmake/linux/libraries.cmake): its sub-build
# (source_packages.cmake) runs at configure time, and the libraries it
# installed are offered under the target names the rest of the tree links.

# quillo_build_deps(<what> <sub-build folder> <deps folder> <at once> [<cache arguments...>])
# Configures and builds the sub-build in <deps folder>/build: sources are kept
# in <deps folder>/src, what it installs goes to <deps folder>/prefix, which
# becomes QUILLO_DEPS_PREFIX. The first run builds every library, <at once>
# of them side by side, each with all the jobs; later runs find them built.
# Build trees that share the folder take turns. A list among the cache
# arguments has its semicolons escaped (\;). A change of the sub-build's
# recipe configures the tree again, and so builds what it changes.
function(quillo_build_deps what project deps at_once)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${project}/CMakeLists.txt ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/source_packages.cmake)
  set(_jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  if(NOT _jobs)
    cmake_host_system_information(RESULT _jobs QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(_prefix ${deps}/prefix)
  message(STATUS "${what}: ${_prefix}")
  file(MAKE_DIRECTORY ${deps})
  file(LOCK ${deps}/lock GUARD FUNCTION TIMEOUT 3600 RESULT_VARIABLE _locked)
  if(_locked)
    message(FATAL_ERROR "${deps} stays locked by another configure: ${_locked}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${project} -B ${deps}/build -G Ninja
      -DQUILLO_DEPS_SOURCES=${deps}/src
      -DQUILLO_DEPS_PREFIX=${_prefix}
      -DQUILLO_DEPS_JOBS=${_jobs}
      ${ARGN}
    RESULT_VARIABLE _rc)
  if(_rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${deps}/build -j ${at_once} RESULT_VARIABLE _rc)
  endif()
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Building the ${what} failed (logs in ${deps}/build/*/src/*-stamp)")
  endif()
  set(QUILLO_DEPS_PREFIX ${_prefix} PARENT_SCOPE)
endfunction()

# quillo_deps_library(<target> <archive> [DEFINES <...>] [LINK <...>]): an
# archive of QUILLO_DEPS_PREFIX as an imported target of the whole tree.
function(quillo_deps_library target archive)
  cmake_parse_arguments(L "" "" "DEFINES;LINK" ${ARGN})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${QUILLO_DEPS_PREFIX}/lib/${archive}
    INTERFACE_INCLUDE_DIRECTORIES ${QUILLO_DEPS_PREFIX}/include
    INTERFACE_COMPILE_DEFINITIONS "${L_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${L_LINK}")
endfunction()
