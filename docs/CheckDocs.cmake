# SPDX-License-Identifier: BSD-2-Clause
# What Doxygen does not warn of, checked after it ran: a public header without a file comment
# (Doxygen then skips its macros silently) and an enumerator without documentation (the enum's
# own comment is enough for Doxygen). Run as a script:
#   cmake -DXML_DIR=<Doxygen's XML> "-DHEADERS=<folder or header>;..." -P CheckDocs.cmake
set(problems "")

set(headers "")
foreach(input ${HEADERS})
  if(IS_DIRECTORY ${input})
    file(GLOB found ${input}/*.h)
    list(APPEND headers ${found})
  else()
    list(APPEND headers ${input})
  endif()
endforeach()
foreach(header ${headers})
  file(STRINGS ${header} file_comment REGEX "^ *(///|/\\*\\*|\\*) *[@\\]file( |$)")
  if(NOT file_comment)
    string(APPEND problems "${header}: error: no file comment (/// @file): its macros and functions go unchecked\n")
  endif()
endforeach()

file(GLOB xml_files ${XML_DIR}/*.xml)
list(FILTER xml_files EXCLUDE REGEX "/index\\.xml$")
foreach(xml ${xml_files})
  file(READ ${xml} text)
  string(REGEX MATCH "<compoundname>[^<]*</compoundname>" compound "${text}")
  string(REGEX REPLACE "</?compoundname>" "" compound "${compound}")
  string(REGEX MATCHALL
    "<enumvalue [^>]*>[ \n]*<name>[^<]*</name>[ \n]*(<initializer>[^<]*</initializer>[ \n]*)?<briefdescription>[ \n]*</briefdescription>[ \n]*<detaileddescription>[ \n]*</detaileddescription>"
    undocumented "${text}")
  foreach(value ${undocumented})
    string(REGEX MATCH "<name>[^<]*</name>" name "${value}")
    string(REGEX REPLACE "</?name>" "" name "${name}")
    string(APPEND problems "error: enumerator ${name} of ${compound} is not documented\n")
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
