# SPDX-License-Identifier: BSD-2-Clause
# Checks the interfaces' virtual tables (IDataVideo, IFactoryDataVideo, ConnectD3D92OpenGL,
# IOglTask) under the Microsoft C++ ABI, the one the framework's other libraries are built with
# on Windows: clang compiles the interface headers for the x86_64-pc-windows-msvc target and
# dumps the layouts it gives them; every slot must hold the operation of the contract. Visual C++
# groups the overloads of one name in reverse order of
# declaration, which the Itanium ABI does not.
#
#   cmake -DCLANGXX=<clang++> -DSOURCE_DIR=<root> -DWORK_DIR=<dir> "-DSYSTEM_INCLUDES=<dirs>" -P MsAbiVirtualTables.cmake

# class | slot | what the dump shows for the slot (the RTTI entry comes first, so entry = slot + 1)
set(expected
  "Tarsil::Proc::IDataVideo|0|Tarsil::Proc::IDataVideo::~IDataVideo() [scalar deleting]"
  "Tarsil::Proc::IDataVideo|1|unsigned int Tarsil::IRefCountable::AddRef() const"
  "Tarsil::Proc::IDataVideo|2|unsigned int Tarsil::IRefCountable::GetRefCount() const"
  "Tarsil::Proc::IDataVideo|3|unsigned int Tarsil::IRefCountable::Release() const"
  "Tarsil::Proc::IDataVideo|4|long long Tarsil::Proc::IData::GetDuration() const"
  "Tarsil::Proc::IDataVideo|5|void Tarsil::Proc::IData::SetDuration(long long)"
  "Tarsil::Proc::IDataVideo|6|long long Tarsil::Proc::IData::GetTimeStamp() const"
  "Tarsil::Proc::IDataVideo|7|void Tarsil::Proc::IData::SetTimeStamp(long long)"
  "Tarsil::Proc::IDataVideo|8|void Tarsil::Proc::IDataMedia::CutFromBegin(long long)"
  "Tarsil::Proc::IDataVideo|9|void Tarsil::Proc::IDataMedia::CutFromCenter(long long, long long)"
  "Tarsil::Proc::IDataVideo|10|void Tarsil::Proc::IDataMedia::CutFromEnd(long long)"
  "Tarsil::Proc::IDataVideo|11|const Tarsil::Conf::FrameInfo &Tarsil::Proc::IDataVideo::GetFrameInfo() const"
  "Tarsil::Proc::IDataVideo|12|unsigned int Tarsil::Proc::IDataVideo::GetAlignedWidth() const"
  "Tarsil::Proc::IDataVideo|13|unsigned int Tarsil::Proc::IDataVideo::GetAlignedHeight() const"
  "Tarsil::Proc::IDataVideo|14|Tarsil::PixFmt Tarsil::Proc::IDataVideo::GetPixelFormat() const"
  "Tarsil::Proc::IDataVideo|15|Tarsil::Proc::IDataVideo::InterlaceMode Tarsil::Proc::IDataVideo::GetInterlaceMode() const"
  "Tarsil::Proc::IDataVideo|16|void Tarsil::Proc::IDataVideo::SetInterlaceMode(Tarsil::Proc::IDataVideo::InterlaceMode)"
  "Tarsil::Proc::IDataVideo|17|const AVFrame &Tarsil::Proc::IDataVideo::GetFrame() const"
  "Tarsil::Proc::IDataVideo|18|AVFrame &Tarsil::Proc::IDataVideo::GetFrame()"
  "Tarsil::Proc::IDataVideo|19|void Tarsil::Proc::IDataVideo::SetPixelAspect(int, int)"
  "Tarsil::Proc::IDataVideo|20|Details::PlaneTemplate<0> Tarsil::Proc::IDataVideo::GetPlane(unsigned char)"
  "Tarsil::Proc::IDataVideo|21|Details::PlaneTemplate<1> Tarsil::Proc::IDataVideo::GetPlaneConst(unsigned char) const"
  "Tarsil::Proc::IDataVideo|22|Details::PlaneTemplate<1> Tarsil::Proc::IDataVideo::GetExtraPlaneConst(Tarsil::Proc::IDataVideo::ExtraPlane) const"
  "Tarsil::Proc::IDataVideo|23|void Tarsil::Proc::IDataVideo::SetExtraPlaneConst(Tarsil::Proc::IDataVideo::ExtraPlane, const Details::PlaneTemplate<1> &)"
  "Tarsil::Proc::IDataVideo|24|boost::intrusive_ptr<IDataVideo> Tarsil::Proc::IDataVideo::GetUnusedCopy() const"
  "Tarsil::Proc::IDataVideo|25|boost::intrusive_ptr<IDataVideo> Tarsil::Proc::IDataVideo::Clone(Tarsil::CloneMode) const"
  "Tarsil::Proc::IDataVideo|26|void Tarsil::Proc::IDataVideo::Subframe(unsigned int, unsigned int, unsigned int, unsigned int)"
  "Tarsil::Proc::IDataVideo|27|void Tarsil::Proc::IDataVideo::PicturePad(unsigned int, unsigned int, unsigned int, unsigned int, const unsigned char *const)"
  "Tarsil::Proc::IFactoryDataVideo|0|Tarsil::Proc::IFactoryDataVideo::~IFactoryDataVideo() [scalar deleting]"
  "Tarsil::Proc::IFactoryDataVideo|1|unsigned int Tarsil::IRefCountable::AddRef() const"
  "Tarsil::Proc::IFactoryDataVideo|2|unsigned int Tarsil::IRefCountable::GetRefCount() const"
  "Tarsil::Proc::IFactoryDataVideo|3|unsigned int Tarsil::IRefCountable::Release() const"
  "Tarsil::Proc::IFactoryDataVideo|4|const std::vector<Tarsil::PixFmt> &Tarsil::Proc::IFactoryDataVideo::GetSupportedPixFmts() const"
  "Tarsil::Proc::IFactoryDataVideo|5|boost::intrusive_ptr<IDataVideo> Tarsil::Proc::IFactoryDataVideo::CreateData(Tarsil::PixFmt, const Tarsil::Conf::FrameInfo &) const"
  "Tarsil::Proc::ConnectD3D92OpenGL|0|Tarsil::Proc::ConnectD3D92OpenGL::~ConnectD3D92OpenGL() [scalar deleting]"
  "Tarsil::Proc::ConnectD3D92OpenGL|1|void Tarsil::Proc::ConnectD3D92OpenGL::MoveData2OGL(const CComPtr<IDirect3DSurface9> &, const boost::intrusive_ptr<Tarsil::Ogl::Frame> &, const Tarsil::Ogl::ShaderStorage &)"
  "Tarsil::Proc::ConnectD3D92OpenGL|2|void Tarsil::Proc::ConnectD3D92OpenGL::MoveData2D3D(const CComPtr<IDirect3DSurface9> &, const boost::intrusive_ptr<Tarsil::Ogl::Frame> &, const Tarsil::Ogl::ShaderStorage &)"
  "Tarsil::Proc::ConnectD3D92OpenGL|3|Tarsil::PixFmt Tarsil::Proc::ConnectD3D92OpenGL::PixFmtD3D92Ogl(Tarsil::PixFmt)"
  "Tarsil::Ogl::IOglTask|0|Tarsil::Ogl::IOglTask::~IOglTask() [scalar deleting]"
  "Tarsil::Ogl::IOglTask|1|unsigned int Tarsil::Ogl::IOglTask::AddRef() const"
  "Tarsil::Ogl::IOglTask|2|unsigned int Tarsil::Ogl::IOglTask::GetRefCount() const"
  "Tarsil::Ogl::IOglTask|3|unsigned int Tarsil::Ogl::IOglTask::Release() const"
  "Tarsil::Ogl::IOglTask|4|void Tarsil::Ogl::IOglTask::Run()"
)
set(entryCounts "Tarsil::Proc::IDataVideo|29" "Tarsil::Proc::IFactoryDataVideo|7" "Tarsil::Proc::ConnectD3D92OpenGL|5"
  "Tarsil::Ogl::IOglTask|6")

# Defining the constructors makes the compiler emit, and so dump, the virtual tables.
file(WRITE ${WORK_DIR}/MsAbiProbe.cpp [=[
#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Proc/IFactoryDataVideo.h>
Tarsil::Proc::IDataVideo::IDataVideo() = default;
Tarsil::Proc::IFactoryDataVideo::IFactoryDataVideo() = default;
Tarsil::Ogl::IOglTask::IOglTask(OglCapability capability, const boost::intrusive_ptr<TaskTimer>& timer)
    : capability(capability), timer(timer)
{
}
struct BridgeProbe : Tarsil::Proc::ConnectD3D92OpenGL {
    BridgeProbe();
};
BridgeProbe::BridgeProbe() = default;
]=])
# The host's threading and clock headers assume a 64-bit long and do not compile for the
# Microsoft target; the interfaces hold such objects only as data, which the virtual tables do
# not depend on, so the probe gets empty stand-ins for them.
file(WRITE ${WORK_DIR}/msabi-stubs/mutex "#pragma once\nnamespace std { class mutex {}; }\n")
file(WRITE ${WORK_DIR}/msabi-stubs/condition_variable "#pragma once\nnamespace std { class condition_variable {}; }\n")
file(WRITE ${WORK_DIR}/msabi-stubs/chrono "#pragma once\nnamespace std::chrono { using nanoseconds = long long; }\n")

# The host's C++ library headers serve for the layout; the MSVC target lacks the predefined
# atomics macros that they expect, so the host compiler's are passed on.
execute_process(COMMAND ${CLANGXX} -x c++ -dM -E /dev/null OUTPUT_VARIABLE predefined)
string(REGEX MATCHALL "#define __GCC_ATOMIC_[A-Z0-9_]+ [0-9]+" atomics "${predefined}")
set(defines)
foreach(line IN LISTS atomics)
  string(REGEX REPLACE "#define ([A-Z0-9_]+) ([0-9]+)" "-D\\1=\\2" define "${line}")
  list(APPEND defines ${define})
endforeach()
set(includes -isystem ${WORK_DIR}/msabi-stubs)
foreach(dir IN LISTS SYSTEM_INCLUDES)
  # GCC's own intrinsics headers are not for clang, which brings its own.
  if(NOT dir MATCHES "/lib/gcc/")
    list(APPEND includes -isystem ${dir})
  endif()
endforeach()

execute_process(
  COMMAND ${CLANGXX} --target=x86_64-pc-windows-msvc -fms-compatibility-version=19.29 -std=c++17 -Wno-\#warnings
    -DTARSIL_PROC_BUILD -DTARSIL_OGL_BUILD -DD3D9CORE_BUILD -nostdinc++ ${defines} ${includes}
    -I${SOURCE_DIR}/framework/Proc/include -I${SOURCE_DIR}/framework/Core/include -I${SOURCE_DIR}/framework/Conf/include
    -I${SOURCE_DIR}/framework/Ogl/include -I${SOURCE_DIR}/Proc/D3D9Core/include
    -I${SOURCE_DIR}/platform/include -I${SOURCE_DIR}/platform/atl/include
    -S -emit-llvm -o ${WORK_DIR}/MsAbiProbe.ll -Xclang -fdump-vtable-layouts ${WORK_DIR}/MsAbiProbe.cpp
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang could not compile the interfaces for the Microsoft ABI:\n${errors}")
endif()

# The table of each class: the block "VFTable for '...' in '<class>' (N entries)."
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(failures 0)
foreach(count IN LISTS entryCounts)
  string(REPLACE "|" ";" count "${count}")
  list(GET count 0 class)
  list(GET count 1 entries)
  set(inTable OFF)
  set(table_${class})
  foreach(line IN LISTS lines)
    if(line MATCHES "^VFTable for .*'${class}' \\(([0-9]+) entries\\)")
      set(inTable ON)
      if(NOT CMAKE_MATCH_1 EQUAL entries)
        message(SEND_ERROR "${class}: ${CMAKE_MATCH_1} entries, expected ${entries}")
        math(EXPR failures "${failures} + 1")
      endif()
    elseif(inTable AND line MATCHES "^ *([0-9]+) \\| (.*)$")
      list(APPEND table_${class} "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    elseif(inTable)
      break()
    endif()
  endforeach()
  if(NOT table_${class})
    message(SEND_ERROR "no Microsoft ABI virtual table dumped for ${class}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

foreach(row IN LISTS expected)
  string(FIND "${row}" "|" first)
  string(SUBSTRING "${row}" 0 ${first} class)
  math(EXPR rest "${first} + 1")
  string(SUBSTRING "${row}" ${rest} -1 row)
  string(FIND "${row}" "|" second)
  string(SUBSTRING "${row}" 0 ${second} slot)
  math(EXPR rest "${second} + 1")
  string(SUBSTRING "${row}" ${rest} -1 operation)
  math(EXPR entry "${slot} + 1")
  set(found "")
  foreach(item IN LISTS table_${class})
    if(item MATCHES "^${entry}\\|(.*)$")
      set(found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(REPLACE " [pure]" "" found "${found}")
  if(NOT found STREQUAL operation)
    message(SEND_ERROR "${class} slot ${slot}: expected '${operation}', the Microsoft ABI puts '${found}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} slot(s) differ from the contract under the Microsoft ABI")
endif()
list(LENGTH expected checked)
message(STATUS "Microsoft ABI: ${checked} slots as the contract numbers them")
