# SPDX-License-Identifier: BSD-2-Clause
# External libraries. On Debian they come from scripts/install-deps.sh.
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
if(MINGW)
  # The prefix of the libraries built for Windows (cmake/mingw-w64.cmake names it).
  if(NOT IS_DIRECTORY "${D3D9CORE_MINGW_DEPS}/host-include")
    message(FATAL_ERROR "No libraries built for Windows in D3D9CORE_MINGW_DEPS = \"${D3D9CORE_MINGW_DEPS}\": "
      "run scripts/windows-deps.sh (it prints the prefix) and set D3D9CORE_MINGW_DEPS if it is not the default")
  endif()
  # Only Boost's header-only parts are used for Windows: boost::mutex and its locks need no
  # compiled library there. The headers are the host's (see cmake/mingw-w64.cmake).
  set(Boost_NO_BOOST_CMAKE ON)
  find_package(Boost 1.74 REQUIRED)
  # Imported, so that the exported targets name it as Boost::thread and need no export of it.
  add_library(Boost::thread INTERFACE IMPORTED)
  set_target_properties(Boost::thread PROPERTIES INTERFACE_LINK_LIBRARIES Boost::boost)
  # Header-only libraries of the tools, from the same folder of host headers.
  foreach(header_only CLI11::CLI11 nlohmann_json::nlohmann_json)
    add_library(${header_only} INTERFACE IMPORTED)
  endforeach()
else()
  find_package(Boost 1.74 REQUIRED COMPONENTS thread system)
endif()

find_package(glog QUIET CONFIG)
if(NOT TARGET glog::glog)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLOG REQUIRED IMPORTED_TARGET libglog)
  add_library(glog::glog ALIAS PkgConfig::GLOG)
endif()

# Only the declaration of AVFrame is used; no libavutil function is called.
find_path(AVUTIL_INCLUDE_DIR libavutil/frame.h REQUIRED)
add_library(avutil_headers INTERFACE)
target_include_directories(avutil_headers SYSTEM INTERFACE $<BUILD_INTERFACE:${AVUTIL_INCLUDE_DIR}>)

if(MINGW)
  # libpng's zlib (libz-mingw-w64-dev), linked statically: Windows has no zlib1.dll, and the
  # import library would make the probe import one that nothing ships.
  find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
endif()

# GLEW for OpenGL entry points and WGL extensions; EGL and the desktop OpenGL library for the
# OpenGL service's headless context where there is no WGL.
find_package(GLEW REQUIRED)
if(NOT WIN32)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
endif()

# The packages that the installed CMake package finds again, one find_dependency() each. The
# libavutil headers are found again by the package's own config file.
if(MINGW)
  set(D3D9CORE_PACKAGE_DEPENDENCIES "Threads" "Boost 1.74" "GLEW")
else()
  set(D3D9CORE_PACKAGE_DEPENDENCIES "Threads" "Boost 1.74 COMPONENTS thread system" "GLEW")
endif()
if(NOT WIN32)
  list(APPEND D3D9CORE_PACKAGE_DEPENDENCIES "OpenGL COMPONENTS OpenGL")
endif()
