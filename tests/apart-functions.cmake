# Fails when the test functions of PROGRAM are not exactly those CTest runs apart (FUNCTIONS, separated
# by "|"), so that a function added to the program is never left unrun.
execute_process(COMMAND ${PROGRAM} -functions OUTPUT_VARIABLE _out ERROR_QUIET RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -functions failed (${_rc})")
endif()
string(REGEX MATCHALL "[A-Za-z_0-9]+\\(\\)" _found "${_out}")
list(TRANSFORM _found REPLACE "\\(\\)$" "")
list(SORT _found)
string(REPLACE "|" ";" _listed "${FUNCTIONS}")
list(SORT _listed)
if(NOT _found STREQUAL _listed)
  message(FATAL_ERROR "${PROGRAM} has the test functions ${_found}, but CTest runs ${_listed}: list them in tests/CMakeLists.txt")
endif()
