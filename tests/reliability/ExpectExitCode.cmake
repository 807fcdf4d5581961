# SPDX-License-Identifier: BSD-2-Clause
# Runs one program and checks how it ends: its exit code, a line of its standard error that starts
# with ERROR_LINE, and that its standard output says nothing of a pass.
#   cmake -DPROGRAM=path "-DARGS=a;b" -DEXIT_CODE=2 "-DERROR_LINE=text" -P ExpectExitCode.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT code STREQUAL "${EXIT_CODE}")
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}\nstdout:\n${out}\nstderr:\n${err}")
endif()
string(FIND "\n${err}" "\n${ERROR_LINE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no line of standard error starts with \"${ERROR_LINE}\":\n${err}")
endif()
if(out MATCHES "PASS")
  message(FATAL_ERROR "standard output speaks of a pass:\n${out}")
endif()
