# SPDX-License-Identifier: BSD-2-Clause
# On Windows the platform is the real SDK: the same target names as the stand-in's, mapped to
# the system libraries, so that the rest of the build does not care where it runs.
add_library(Platform_headers INTERFACE)
if(MINGW)
  # mingw-w64 has no ATL; CComPtr comes from the project's own atlbase.h.
  target_include_directories(Platform_headers INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/platform/atl/include>)
endif()
add_library(Platform::headers ALIAS Platform_headers)

add_library(Platform_win32 INTERFACE)
target_link_libraries(Platform_win32 INTERFACE Platform_headers user32)
add_library(Platform::win32 ALIAS Platform_win32)

add_library(Platform_d3d9 INTERFACE)
target_link_libraries(Platform_d3d9 INTERFACE Platform_headers d3d9)
add_library(Platform::d3d9 ALIAS Platform_d3d9)

add_library(Platform_dxva2 INTERFACE)
target_link_libraries(Platform_dxva2 INTERFACE Platform_headers dxva2)
add_library(Platform::dxva2 ALIAS Platform_dxva2)

# opengl32 with glew32, whose WGL entry points (WGL_NV_DX_interop among them) glewInit fills.
add_library(Platform_wgl INTERFACE)
target_link_libraries(Platform_wgl INTERFACE Platform_headers GLEW::GLEW opengl32)
add_library(Platform::wgl ALIAS Platform_wgl)
