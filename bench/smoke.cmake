# Runs one benchmark in its smoke mode: it must exit 0 and print at least one figure line
# ("name: value unit"). BENCH names the executable.
execute_process(COMMAND "${BENCH}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BENCH} ended with ${rc}\n${err}")
endif()
if(NOT out MATCHES "(^|\n)[A-Za-z0-9_.-]+: -?[0-9][0-9.]* ")
  message(FATAL_ERROR "${BENCH} printed no figure\n${err}")
endif()
