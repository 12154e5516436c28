# Runs KXTOOL with ARGS (a ;-list) and echoes its stderr only when it exits with 1, the code of a
# failed operation, so that a PASS_REGULAR_EXPRESSION on the cause also checks the exit code.
execute_process(COMMAND "${KXTOOL}" ${ARGS} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 1)
  message("${err}")
else()
  message(FATAL_ERROR "kxtool ${ARGS} exited with ${rc}, not 1")
endif()
