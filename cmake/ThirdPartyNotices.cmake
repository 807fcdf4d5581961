# SPDX-License-Identifier: BSD-2-Clause
# The copyright notices of the third-party code in the Windows build's binaries, installed with
# them (component Runtime): THIRD-PARTY-NOTICES.txt names each component, the files it is in and
# its license, and licenses/<name>.txt holds its license text, the Debian copyright file of the
# package that the build took it from (so nothing is written here by hand). The mingw-w64 build
# only: its libraries come from Debian's packages (scripts/windows-deps.sh builds glog, GLEW and
# libpng from their Debian sources, whose copyright files are those of the host's packages of the
# same version); a Visual C++ build takes its libraries from elsewhere and its notices with them.
if(NOT MINGW)
  return()
endif()

# One entry a component: name | file name of its text | the files it is in | its license |
# the Debian package whose copyright file is the text. A DLL named here is how the component
# ships when the install collects it (cmake/RuntimeDlls.cmake); statically linked code is named
# by the files it is linked into.
set(D3D9CORE_THIRD_PARTY
  "glog|glog|libglog.dll|BSD-3-Clause|libgoogle-glog-dev"
  "GLEW|glew|glew32.dll|BSD-3-Clause and MIT|libglew-dev"
  "libpng|libpng|d3d9probe.exe (linked statically)|libpng-2.0|libpng-dev"
  "zlib|zlib|d3d9probe.exe (linked statically, under libpng)|Zlib|libz-mingw-w64-dev"
  "GCC runtime (libstdc++, libgcc)|gcc-runtime|every DLL and program (linked statically), or libstdc++-6.dll and libgcc_s_seh-1.dll where they ship|GPL-3.0-or-later WITH GCC-exception-3.1|g++-mingw-w64-x86-64-posix"
  "mingw-w64 runtime and winpthreads|mingw-w64|every DLL and program (the start-up code and winpthreads, linked statically), or libwinpthread-1.dll where it ships|ZPL-2.1, MIT, BSD-3-Clause and public domain|mingw-w64-x86-64-dev"
  "libbacktrace|libbacktrace|libTarsilCore.dll (linked statically, built from GCC's sources)|BSD-3-Clause|gcc-12-base"
  "Boost|boost|every library and d3d9probe.exe (header-only parts: intrusive_ptr, Boost.Thread's mutexes, Boost.Exception)|BSL-1.0|libboost1.74-dev"
  "CLI11|cli11|d3d9probe.exe (header-only)|BSD-3-Clause|libcli11-dev"
  "nlohmann/json|nlohmann-json|d3d9probe.exe (header-only)|MIT|nlohmann-json3-dev")

set(notices_dir ${PROJECT_BINARY_DIR}/notices)
file(REMOVE_RECURSE ${notices_dir})
file(MAKE_DIRECTORY ${notices_dir}/licenses)
find_program(D3D9CORE_DPKG_QUERY dpkg-query)
set(notices "Third-party components in D3D9Core ${PROJECT_VERSION} for 64-bit Windows (built with mingw-w64)\n\n")
string(APPEND notices "D3D9Core itself is under the BSD 2-Clause license (LICENSE). The binaries of this folder also\n"
  "hold the code of the components below, each under its own license. The text of each license, with\n"
  "the component's copyright holders, is in licenses/: the copyright file of the Debian package that\n"
  "the build took the component from.\n")
foreach(entry ${D3D9CORE_THIRD_PARTY})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 where)
  list(GET fields 3 license)
  list(GET fields 4 package)
  set(text /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${text})
    message(FATAL_ERROR "The license text of ${name} is missing: ${text} (Debian's package ${package}; "
      "scripts/install-deps.sh installs it)")
  endif()
  set(version "")
  if(D3D9CORE_DPKG_QUERY)
    execute_process(COMMAND ${D3D9CORE_DPKG_QUERY} -W -f=\${Version} ${package}
      OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(version "")
    endif()
  endif()
  configure_file(${text} ${notices_dir}/licenses/${file}.txt COPYONLY)
  string(APPEND notices "\n${name}\n"
    "  In:      ${where}\n"
    "  License: ${license}\n"
    "  Text:    licenses/${file}.txt (Debian package ${package} ${version})\n")
endforeach()
file(WRITE ${notices_dir}/THIRD-PARTY-NOTICES.txt "${notices}")

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${notices_dir}/THIRD-PARTY-NOTICES.txt DESTINATION . COMPONENT Runtime)
install(DIRECTORY ${notices_dir}/licenses DESTINATION . COMPONENT Runtime)
