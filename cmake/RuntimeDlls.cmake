# SPDX-License-Identifier: BSD-2-Clause
# The DLLs that programs need at run time: beside them in the build tree, and in the installed
# tree beside the installed libraries and programs.

# The Windows system DLLs that an installed tree may import without shipping them.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/windows-system-dlls.txt D3D9CORE_WINDOWS_SYSTEM_DLLS REGEX "^[a-z0-9_.-]+")
list(TRANSFORM D3D9CORE_WINDOWS_SYSTEM_DLLS REPLACE "[ \t]*#.*$" "")
list(TRANSFORM D3D9CORE_WINDOWS_SYSTEM_DLLS STRIP)

# mingw-w64's shared runtime, which every binary of the Windows build imports: copied into the
# build tree's bin/ and installed beside the libraries. Its DLLs stay loaded once the OpenGL
# service or the bridge has pinned its module (each imports them).
set(D3D9CORE_MINGW_RUNTIME_DLLS)
set(D3D9CORE_MINGW_RUNTIME_DIRS)
if(MINGW)
  foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
      OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll}" OR NOT EXISTS "${dll}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where its runtime DLL ${name} is")
    endif()
    get_filename_component(dll "${dll}" REALPATH)
    get_filename_component(directory "${dll}" DIRECTORY)
    list(APPEND D3D9CORE_MINGW_RUNTIME_DLLS "${dll}")
    list(APPEND D3D9CORE_MINGW_RUNTIME_DIRS "${directory}")
  endforeach()
  list(REMOVE_DUPLICATES D3D9CORE_MINGW_RUNTIME_DIRS)
  set(copies)
  foreach(dll ${D3D9CORE_MINGW_RUNTIME_DLLS})
    get_filename_component(name "${dll}" NAME)
    list(APPEND copies "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}")
  endforeach()
  add_custom_command(OUTPUT ${copies}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_COMMAND} -E copy ${D3D9CORE_MINGW_RUNTIME_DLLS} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    DEPENDS ${D3D9CORE_MINGW_RUNTIME_DLLS}
    COMMENT "Copying mingw-w64's runtime DLLs" VERBATIM)
  add_custom_target(d3d9core_mingw_runtime ALL DEPENDS ${copies})
endif()

# d3d9core_runtime_dlls(<target>): what <target> loads at run time is there when it runs from
# the build tree. On Windows the DLLs of the imported libraries it links (glog, GLEW) are copied
# beside it after each link, and mingw-w64's runtime is in the output folder; with the stand-in, the simulated system DLLs that LoadLibrary opens
# (d3d9, dxva2, dxgi) are built with it.
function(d3d9core_runtime_dlls target)
  if(WIN32)
    if(TARGET d3d9core_mingw_runtime)
      add_dependencies(${target} d3d9core_mingw_runtime)
    endif()
    # The project's own DLLs are built into that folder already; only the others are copied.
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" output_dir "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/")
    set(dlls "$<FILTER:$<TARGET_RUNTIME_DLLS:${target}>,EXCLUDE,^${output_dir}>")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "$<IF:$<BOOL:${dlls}>,${CMAKE_COMMAND};-E;copy_if_different;${dlls};$<TARGET_FILE_DIR:${target}>,${CMAKE_COMMAND};-E;true>"
      COMMAND_EXPAND_LISTS VERBATIM)
    return()
  endif()
  foreach(dll Platform_d3d9 Platform_dxva2 Platform_dxgi)
    if(NOT TARGET ${dll})
      message(FATAL_ERROR "d3d9core_runtime_dlls(${target}): the stand-in's ${dll} is not defined; add platform/ first")
    endif()
    add_dependencies(${target} ${dll})
  endforeach()
endfunction()

# d3d9core_install_runtime_dlls(COMPONENT <component> TARGETS <target>...): on Windows, the
# install copies into the binary folder every DLL that the targets' files import (and those DLLs
# import in turn), except Windows' own (cmake/windows-system-dlls.txt) and the targets
# themselves. The DLLs are looked for beside the targets, the imported libraries they link and
# mingw-w64's runtime; a DLL found nowhere fails the install, so that no installed file imports a
# DLL that nobody ships.
# Import tables name DLLs in lower case when read on Linux, so a DLL to be found there must have
# a lower-case file name (glog's and GLEW's have).
function(d3d9core_install_runtime_dlls)
  cmake_parse_arguments(ARG "" "COMPONENT" "TARGETS" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  set(executables)
  set(libraries)
  set(linked)
  set(own)
  foreach(target ${ARG_TARGETS})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND executables "$<TARGET_FILE:${target}>")
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND libraries "$<TARGET_FILE:${target}>")
    else()
      continue()
    endif()
    list(APPEND own "$<TARGET_FILE_NAME:${target}>")
    list(APPEND linked "$<TARGET_FILE_DIR:${target}>/" "$<TARGET_RUNTIME_DLLS:${target}>")
  endforeach()
  foreach(directory ${D3D9CORE_MINGW_RUNTIME_DIRS})
    list(APPEND linked "${directory}/")
  endforeach()
  set(files "")
  if(executables)
    string(APPEND files "EXECUTABLES \"$<JOIN:${executables},\" \">\"")
  endif()
  if(libraries)
    string(APPEND files " LIBRARIES \"$<JOIN:${libraries},\" \">\"")
  endif()
  # The platform and tool that read the import tables; a Visual C++ build uses CMake's defaults.
  set(tool "")
  if(MINGW)
    set(tool "set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")")
  endif()
  install(CODE "
    ${tool}
    # The folders of the targets and of the DLLs they link are where imported DLLs are found.
    set(directories)
    foreach(file IN ITEMS \"$<JOIN:${linked},\" \">\")
      if(file)
        get_filename_component(directory \"\${file}\" DIRECTORY)
        list(APPEND directories \"\${directory}\")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES directories)
    # Not looked for: Windows' own DLLs and the targets themselves, which are installed already
    # and whose imports are read as theirs. The names come lower-case from the import tables.
    # API sets (api-ms-win-*, ext-ms-*), which a Visual C++ build's runtime imports, are
    # Windows' own as well, and so is whatever a Windows host finds in its System32.
    set(excluded \"^api-ms-win-\" \"^ext-ms-\")
    foreach(name IN ITEMS ${D3D9CORE_WINDOWS_SYSTEM_DLLS} \"$<JOIN:${own},\" \">\")
      string(TOLOWER \"\${name}\" name)
      string(REPLACE \".\" \"\\\\.\" name \"\${name}\")
      list(APPEND excluded \"^\${name}$\")
    endforeach()
    file(GET_RUNTIME_DEPENDENCIES
      ${files}
      DIRECTORIES \${directories}
      PRE_EXCLUDE_REGEXES \${excluded}
      POST_EXCLUDE_REGEXES \"[/\\\\][Ss]ystem32[/\\\\]\"
      RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
    if(unresolved)
      message(FATAL_ERROR \"Imported, but neither found nor one of Windows' own DLLs (cmake/windows-system-dlls.txt): \${unresolved}\")
    endif()
    if(resolved)
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" TYPE SHARED_LIBRARY FILES \${resolved})
    endif()
  " COMPONENT ${ARG_COMPONENT})
endfunction()
