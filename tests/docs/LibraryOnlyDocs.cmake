# SPDX-License-Identifier: BSD-2-Clause
# Configures SOURCE into BUILD with the libraries only and builds the target docs there; fails on
# any Doxygen warning (the target's own rule). Run as a script:
#   cmake -DSOURCE=<checkout> -DBUILD=<folder> -DGENERATOR=<generator> -P LibraryOnlyDocs.cmake
file(REMOVE_RECURSE ${BUILD})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DD3D9CORE_BUILD_TESTS=OFF -DD3D9CORE_BUILD_BENCH=OFF -DD3D9CORE_BUILD_TOOLS=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure of the libraries alone failed:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target docs
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the docs target of the libraries alone failed:\n${output}")
endif()
if(NOT EXISTS ${BUILD}/docs/html/index.html)
  message(FATAL_ERROR "no ${BUILD}/docs/html/index.html")
endif()
file(REMOVE_RECURSE ${BUILD})
