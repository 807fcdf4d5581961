# SPDX-License-Identifier: BSD-2-Clause
# Cross-builds for 64-bit Windows with Debian's mingw-w64 (posix thread model, for std::mutex),
# with the compiler's shared C++ runtime (libstdc++, libgcc_s, winpthreads as DLLs, shipped beside
# the binaries): one copy of it in a process, however many of the project's DLLs a plugin host
# loads and frees. A DLL with a static copy leaves that copy's thread handles, events and
# semaphores behind each time it is freed.
#
# D3D9CORE_MINGW_DEPS names the prefix that scripts/windows-deps.sh fills with glog, GoogleTest
# and GLEW built for Windows. Host headers that Windows code can use unchanged (Boost, libavutil's
# AVFrame declaration, GLEW's) come from a folder of links inside that prefix: adding the host's
# /usr/include itself would put glibc's headers in front of mingw's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT D3D9CORE_MINGW_DEPS)
  if(DEFINED ENV{D3D9CORE_MINGW_DEPS})
    set(D3D9CORE_MINGW_DEPS $ENV{D3D9CORE_MINGW_DEPS})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(D3D9CORE_MINGW_DEPS $ENV{XDG_CACHE_HOME}/d3d9core-mingw)
  else()
    set(D3D9CORE_MINGW_DEPS $ENV{HOME}/.cache/d3d9core-mingw)
  endif()
endif()
set(D3D9CORE_MINGW_DEPS ${D3D9CORE_MINGW_DEPS} CACHE PATH "Prefix of the libraries built for Windows")
# try_compile projects see the toolchain file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES D3D9CORE_MINGW_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${D3D9CORE_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include_directories(SYSTEM ${D3D9CORE_MINGW_DEPS}/host-include)
# Boost and libavutil are found through the same folder of links.
set(Boost_INCLUDE_DIR ${D3D9CORE_MINGW_DEPS}/host-include)
set(AVUTIL_INCLUDE_DIR ${D3D9CORE_MINGW_DEPS}/host-include)


# A build folder configured when the runtime was linked statically keeps that choice in its cache.
foreach(kind EXE SHARED MODULE)
  if(CMAKE_${kind}_LINKER_FLAGS STREQUAL "-static")
    set(CMAKE_${kind}_LINKER_FLAGS "" CACHE STRING "Flags used by the linker" FORCE)
  endif()
endforeach()

# Call stacks of raised errors are symbolised by DbgHelp, which on Wine reads DWARF 2 to 4 (gcc's
# default, version 5, it skips). Without variable-location tracking (the location lists that
# describe optimised variables, which stacks do not use) Wine's DbgHelp reads a module's DWARF in
# a third of the time. File names are recorded relative to the source root; the build folder,
# against which a reader resolves them, is recorded as /tarsil-source, which GetCallStack
# recognises and leaves out, so that stacks name repository files as Proc/D3D9Core/Name.cpp
# wherever the tree was built.
set(D3D9CORE_DEBUG_FLAGS "-gdwarf-4 -fno-var-tracking -fno-var-tracking-assignments")
string(APPEND D3D9CORE_DEBUG_FLAGS
  " -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -fdebug-prefix-map=${CMAKE_BINARY_DIR}=/tarsil-source")
set(CMAKE_C_FLAGS_INIT "${D3D9CORE_DEBUG_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${D3D9CORE_DEBUG_FLAGS}")
