# SPDX-License-Identifier: BSD-2-Clause
# Runs PROGRAM with ARGS, which must end by itself within 10 s with code 0 and with standard
# error matching EXPECT.
#   cmake -DPROGRAM=<file> -DARGS=<args> -DEXPECT=<regex> -P RunWithin.cmake
string(TIMESTAMP start "%s")
execute_process(COMMAND ${PROGRAM} ${ARGS} TIMEOUT 10 RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_VARIABLE out)
string(TIMESTAMP end "%s")
math(EXPR took "${end} - ${start}")
message(STATUS "${PROGRAM} ${ARGS}: ${code} after about ${took} s\n${err}${out}")
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "did not end within 10 s with code 0: ${code}")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "standard error does not match: ${EXPECT}")
endif()
