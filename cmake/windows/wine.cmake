# Running the cross-built tests under wine: a private prefix in the build
# folder, made once by the wine_prefix test every other test requires, and no
# installers (the .NET and HTML engines are never asked for). Every program of
# one prefix shares one wine session, whose desktop process starts with the
# first program that needs it: so all of them, the prefix's set-up included,
# see the same display — the one the build was configured under, if any
# (scripts/test starts one) — or none.
find_program(QUILLO_WINEBOOT wineboot REQUIRED)
find_program(QUILLO_WINESERVER wineserver REQUIRED)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "wine is needed to run the Windows tests (scripts/deps.sh installs it)")
endif()
set(QUILLO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(QUILLO_WINE_ENVIRONMENT
  "WINEPREFIX=${QUILLO_WINE_PREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" "WINEARCH=win64")
# The build machine's folders as the tests see them: wine's drive Z: is /.
set(QUILLO_TEST_HOST_ROOT "Z:")
if(DEFINED ENV{DISPLAY} AND NOT "$ENV{DISPLAY}" STREQUAL "")
  set(QUILLO_WINE_DISPLAY "DISPLAY=set:$ENV{DISPLAY}")
else()
  set(QUILLO_WINE_DISPLAY "DISPLAY=unset:")
endif()

add_test(NAME wine_prefix COMMAND ${CMAKE_COMMAND}
  -DWINEBOOT=${QUILLO_WINEBOOT} -DWINESERVER=${QUILLO_WINESERVER} -DPREFIX=${QUILLO_WINE_PREFIX}
  -P ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cmake)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600
  ENVIRONMENT "${QUILLO_WINE_ENVIRONMENT}" ENVIRONMENT_MODIFICATION "${QUILLO_WINE_DISPLAY}")

# quillo_wine_test(<test>): runs <test> in the prefix.
function(quillo_wine_test test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${QUILLO_WINE_ENVIRONMENT})
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED wine_prefix ENVIRONMENT_MODIFICATION "${QUILLO_WINE_DISPLAY}")
endfunction()

# quillo_wine_command(<target> <variable>): a script that runs the Windows
# program <target> under wine with its arguments, for tools started by
# programs of the build machine.
function(quillo_wine_command target var)
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${target}-wine.sh)
  file(GENERATE OUTPUT ${_script}
    CONTENT "#!/bin/sh\nexec '${CMAKE_CROSSCOMPILING_EMULATOR}' '$<TARGET_FILE:${target}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${var} ${_script} PARENT_SCOPE)
endfunction()
