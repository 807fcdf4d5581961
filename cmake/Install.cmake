# SPDX-License-Identifier: BSD-2-Clause
# Versions, install rules and the package files: the CMake package D3D9Core (find_package(D3D9Core
# CONFIG), imported targets Tarsil::<name>) and the pkg-config file d3d9core.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package's libraries, exported as Tarsil::<name without the prefix Tarsil>. A library joins
# the package by its name here; names of libraries that this build does not have are skipped.
set(D3D9CORE_PACKAGE_LIBRARIES TarsilCore TarsilConf TarsilProc TarsilMediaUtils TarsilOgl D3D9Core)
# The stand-in's libraries, exported as Platform::<name without the prefix Platform_>, in the
# install component "platform" so that a Linux consumer can build and run against them.
set(D3D9CORE_PLATFORM_LIBRARIES Platform_headers Platform_win32 Platform_d3d9 Platform_dxva2 Platform_dxgi Platform_wgl)

set(package_targets)
foreach(target ${D3D9CORE_PACKAGE_LIBRARIES})
  if(TARGET ${target})
    list(APPEND package_targets ${target})
  endif()
endforeach()
set(platform_targets)
foreach(target ${D3D9CORE_PLATFORM_LIBRARIES})
  if(TARGET ${target})
    list(APPEND platform_targets ${target})
  endif()
endforeach()

# Shared objects carry the project version; the SONAME changes with the major version.
foreach(target ${package_targets} ${platform_targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
      INSTALL_RPATH "$ORIGIN")
  endif()
endforeach()
# The bridge's module, beside the library that loads it, finds what it imports beside itself.
if(TARGET D3D9CoreBridge)
  set_target_properties(D3D9CoreBridge PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
foreach(target ${package_targets})
  string(REGEX REPLACE "^Tarsil" "" name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endforeach()
set_target_properties(avutil_headers PROPERTIES EXPORT_NAME avutil_headers)
foreach(target ${platform_targets})
  string(REGEX REPLACE "^Platform_" "" name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
endforeach()

if(NOT D3D9CORE_INSTALL)
  return()
endif()

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/D3D9Core)

# On Windows the Platform:: targets only name the SDK's libraries; they come with the package. On
# Linux they are the stand-in, in a component of its own, with its headers under include/d3d9sim
# so that its windows.h and d3d9.h cannot be taken for a system's.
if(WIN32)
  set(platform_component Runtime)
  set(platform_includedir ${CMAKE_INSTALL_INCLUDEDIR}/D3D9Core/platform)
else()
  set(platform_component platform)
  set(platform_includedir ${CMAKE_INSTALL_INCLUDEDIR}/d3d9sim)
endif()

install(TARGETS ${package_targets} avutil_headers EXPORT D3D9CoreTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Each library's public headers are in the include/ folder beside its CMakeLists.txt.
foreach(target ${package_targets})
  get_target_property(source_dir ${target} SOURCE_DIR)
  if(NOT IS_DIRECTORY ${source_dir}/include)
    message(FATAL_ERROR "${target} has no folder of public headers: ${source_dir}/include")
  endif()
  install(DIRECTORY ${source_dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT Development FILES_MATCHING PATTERN "*.h")
endforeach()
# The bridge's module is loaded by the library from its own folder: the binary folder on
# Windows, the library folder elsewhere. Users never link it, so it is not exported.
if(TARGET D3D9CoreBridge)
  if(WIN32)
    set(bridge_dir ${CMAKE_INSTALL_BINDIR})
  else()
    set(bridge_dir ${CMAKE_INSTALL_LIBDIR})
  endif()
  install(TARGETS D3D9CoreBridge LIBRARY DESTINATION ${bridge_dir} COMPONENT Runtime)
endif()
# On Windows the DLLs that the installed libraries, the bridge's module and the programs import
# come along.
set(runtime_targets ${package_targets} D3D9CoreBridge)
if(TARGET d3d9probe)
  list(APPEND runtime_targets d3d9probe)
endif()
d3d9core_install_runtime_dlls(COMPONENT Runtime TARGETS ${runtime_targets})

install(TARGETS ${platform_targets} EXPORT D3D9CorePlatformTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${platform_component}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${platform_component}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${platform_component}
  INCLUDES DESTINATION ${platform_includedir})
if(WIN32)
  if(MINGW)
    install(FILES ${PROJECT_SOURCE_DIR}/platform/atl/include/atlbase.h
      DESTINATION ${platform_includedir} COMPONENT ${platform_component})
  endif()
else()
  # The SDK-named headers, atlbase.h and the simulated machine's control API (D3D9Sim/).
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/atl/include/ ${PROJECT_SOURCE_DIR}/platform/include/
    ${PROJECT_SOURCE_DIR}/platform/sim/include/
    DESTINATION ${platform_includedir} COMPONENT platform FILES_MATCHING PATTERN "*.h")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/machines/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/d3d9core/machines COMPONENT platform)
endif()
install(EXPORT D3D9CorePlatformTargets NAMESPACE Platform:: DESTINATION ${config_dir}
  COMPONENT ${platform_component})
install(EXPORT D3D9CoreTargets NAMESPACE Tarsil:: DESTINATION ${config_dir} COMPONENT Development)

set(find_dependencies "")
foreach(dependency ${D3D9CORE_PACKAGE_DEPENDENCIES})
  string(APPEND find_dependencies "find_dependency(${dependency})\n")
endforeach()
# With mingw-w64 the library uses Boost.Thread's header-only parts, and its targets name them as
# Boost::thread, which FindBoost does not make for headers alone: the package makes it again.
set(config_extra "")
if(MINGW)
  set(config_extra "if(NOT TARGET Boost::thread)
  add_library(Boost::thread INTERFACE IMPORTED)
  set_target_properties(Boost::thread PROPERTIES INTERFACE_LINK_LIBRARIES Boost::boost)
endif()
")
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/D3D9CoreConfig.cmake.in
  ${PROJECT_BINARY_DIR}/D3D9CoreConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/D3D9CoreConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/D3D9CoreConfig.cmake ${PROJECT_BINARY_DIR}/D3D9CoreConfigVersion.cmake
  DESTINATION ${config_dir} COMPONENT Development)

# pkg-config: the libraries a consumer links and the include folders it compiles with.
set(pc_libs "")
foreach(target ${package_targets})
  get_target_property(type ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    string(PREPEND pc_libs " -l${output_name}")
  endif()
endforeach()
set(pc_cflags "-I\${includedir}")
if(NOT WIN32)
  string(APPEND pc_cflags " -I\${includedir}/d3d9sim")
endif()
# The prefix is found from the file's own place, so that the installed tree can move.
file(RELATIVE_PATH pc_prefix_from_pcfiledir /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/d3d9core.pc.in ${PROJECT_BINARY_DIR}/d3d9core.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/d3d9core.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT Development)

# The Windows build's third-party notices and its release archive (target package).
include(${PROJECT_SOURCE_DIR}/cmake/ThirdPartyNotices.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/Package.cmake)
