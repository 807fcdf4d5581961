# SPDX-License-Identifier: BSD-2-Clause
# glog for the examples, which set up logging as a program of the framework does: its CMake
# package where there is one, else its pkg-config file (Debian's libgoogle-glog-dev).
if(NOT TARGET glog::glog)
  find_package(glog CONFIG QUIET)
endif()
if(NOT TARGET glog::glog)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(EXAMPLES_GLOG REQUIRED IMPORTED_TARGET libglog)
  add_library(glog::glog ALIAS PkgConfig::EXAMPLES_GLOG)
endif()
