# Runs KXTOOL with ARGS (a ;-list) and echoes what it printed on stdout and stderr only when it
# exits with EXIT, so that a PASS_REGULAR_EXPRESSION on the output also checks the exit code.
execute_process(COMMAND "${KXTOOL}" ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(rc EQUAL EXIT)
  message("${out}${err}")
else()
  message(FATAL_ERROR "kxtool ${ARGS} exited with ${rc}, not ${EXIT}:\n${out}${err}")
endif()
