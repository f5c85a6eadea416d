# Makes the wine prefix PREFIX once (cmake -P); a made prefix is kept.
if(EXISTS ${PREFIX}/system.reg)
  return()
endif()
execute_process(COMMAND ${WINEBOOT} --init RESULT_VARIABLE _rc)
# wineboot returns before the prefix is written out: wait for the server.
execute_process(COMMAND ${WINESERVER} --wait)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${PREFIX}/system.reg)
  message(FATAL_ERROR "wineboot could not make the prefix ${PREFIX} (exit ${_rc})")
endif()
