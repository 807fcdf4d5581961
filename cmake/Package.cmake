# SPDX-License-Identifier: BSD-2-Clause
# The Windows release archive: `cmake --build --preset mingw --target package` makes
# D3D9Core-<version>-win64.zip in the build folder, holding what the install holds (every
# component: the DLLs with whatever DLLs the install collects beside them, d3d9probe.exe, the
# headers, the CMake package, the pkg-config file, LICENSE and the third-party notices) under one
# folder of the same name.
if(NOT WIN32)
  return()
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "Tarsil")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# Not stripped: the call stacks of raised errors are read from the DWARF debug information.
set(CPACK_STRIP_FILES OFF)
include(CPack)
