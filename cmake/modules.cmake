# quillo_module(<target> DIR <dir> [DEPS <targets...>] [EXCLUDE <file names...>])
# A static library made of every .cpp directly inside <dir>. Each area of the
# tree is its own library, so a half-finished file only breaks what uses it.
function(quillo_module target)
  cmake_parse_arguments(M "" "DIR" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(_x ${M_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "/${_x}$")
  endforeach()
  foreach(_x ${QUILLO_WINDOWS_PENDING_SOURCES})
    list(REMOVE_ITEM _srcs ${PROJECT_SOURCE_DIR}/${_x})
  endforeach()
  if(NOT _srcs)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${_srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_DEPS})
endfunction()

# quillo_tests(DIR <dir> [DEPS <targets...>] [LABELS <labels...>] [TOOL_HOST <script>])
# One GoogleTest executable per <name>_test.cpp in <dir>, each registered with CTest.
# Every test runs with the variables of QUILLO_TEST_ENVIRONMENT (a list of NAME=value).
# With TOOL_HOST, a cross-built test runs under that script of the build machine
# (tests/updater/tool_host.py), which starts the build machine's tools for it.
function(quillo_tests)
  cmake_parse_arguments(T "" "DIR;TOOL_HOST" "DEPS;LABELS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    if(_name IN_LIST QUILLO_WINDOWS_PENDING_TESTS)
      continue()
    endif()
    add_executable(${_name} ${_t})
    target_link_libraries(${_name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(CMAKE_CROSSCOMPILING)
      # Listing the cases means starting each program once more at build
      # time, under the emulator: one test per program instead.
      if(T_TOOL_HOST)
        find_package(Python3 REQUIRED COMPONENTS Interpreter)
        add_test(NAME ${_name} COMMAND ${Python3_EXECUTABLE} ${T_TOOL_HOST} ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:${_name}> --gtest_brief=1)
      else()
        add_test(NAME ${_name} COMMAND ${_name} --gtest_brief=1)
      endif()
      set_tests_properties(${_name} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${QUILLO_TEST_ENVIRONMENT}")
      if(COMMAND quillo_wine_test)
        quillo_wine_test(${_name})
      endif()
      continue()
    endif()
    gtest_discover_tests(${_name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
    # The discovery script splits its PROPERTIES at every ';', so a list value
    # such as an environment of several variables is set afterwards, from a
    # file ctest reads after the discovered tests, as one bracketed argument.
    set(_env_file ${CMAKE_CURRENT_BINARY_DIR}/${_name}_environment.cmake)
    file(WRITE ${_env_file}
      "if(DEFINED ${_name}_TESTS)\n"
      "  set_tests_properties(\${${_name}_TESTS} PROPERTIES ENVIRONMENT [==[${QUILLO_TEST_ENVIRONMENT}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_env_file})
  endforeach()
endfunction()
