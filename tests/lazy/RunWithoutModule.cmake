# SPDX-License-Identifier: BSD-2-Clause
# Copies PROGRAM and links the libraries of BIN but MODULE into FOLDER, and runs the copy from
# there, expecting no bridge. The copy, not a link: the loader finds the libraries from the
# program's real folder.
#   cmake -DBIN=<folder> -DPROGRAM=<name> -DMODULE=<name> -DFOLDER=<folder> -P RunWithoutModule.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
file(COPY ${BIN}/${PROGRAM} DESTINATION ${FOLDER})
file(GLOB files RELATIVE ${BIN} ${BIN}/*.so ${BIN}/*.so.*)
foreach(file ${files})
  if(NOT file STREQUAL MODULE)
    file(CREATE_LINK ${BIN}/${file} ${FOLDER}/${file} SYMBOLIC)
  endif()
endforeach()
execute_process(COMMAND ${FOLDER}/${PROGRAM} expect-missing WORKING_DIRECTORY ${FOLDER} TIMEOUT 30
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${FOLDER})
message("${err}${out}")
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "lazy_bridge expect-missing: ${code}")
endif()
