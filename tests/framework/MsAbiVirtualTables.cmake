# Checks the interfaces' virtual tables under the Microsoft C++ ABI, the one the framework's
# other libraries are built with on Windows: clang compiles the interface headers for the
# x86_64-pc-windows-msvc target and dumps the layouts it gives them; every slot must hold the
# operation of the contract. Visual C++ groups the overloads of one name in reverse order of
# declaration, which the Itanium ABI does not.
#
#   cmake -DCLANGXX=<clang++> -DSOURCE_DIR=<root> -DWORK_DIR=<dir> "-DSYSTEM_INCLUDES=<dirs>" -P MsAbiVirtualTables.cmake

# class | slot | what the dump shows for the slot (the RTTI entry comes first, so entry = slot + 1)
set(expected
  "IDataVideo|0|Tarsil::Proc::IDataVideo::~IDataVideo() [scalar deleting]"
  "IDataVideo|1|unsigned int Tarsil::IRefCountable::AddRef() const"
  "IDataVideo|2|unsigned int Tarsil::IRefCountable::GetRefCount() const"
  "IDataVideo|3|unsigned int Tarsil::IRefCountable::Release() const"
  "IDataVideo|4|long long Tarsil::Proc::IData::GetDuration() const"
  "IDataVideo|5|void Tarsil::Proc::IData::SetDuration(long long)"
  "IDataVideo|6|long long Tarsil::Proc::IData::GetTimeStamp() const"
  "IDataVideo|7|void Tarsil::Proc::IData::SetTimeStamp(long long)"
  "IDataVideo|8|void Tarsil::Proc::IDataMedia::CutFromBegin(long long)"
  "IDataVideo|9|void Tarsil::Proc::IDataMedia::CutFromCenter(long long, long long)"
  "IDataVideo|10|void Tarsil::Proc::IDataMedia::CutFromEnd(long long)"
  "IDataVideo|11|const Tarsil::Conf::FrameInfo &Tarsil::Proc::IDataVideo::GetFrameInfo() const"
  "IDataVideo|12|unsigned int Tarsil::Proc::IDataVideo::GetAlignedWidth() const"
  "IDataVideo|13|unsigned int Tarsil::Proc::IDataVideo::GetAlignedHeight() const"
  "IDataVideo|14|Tarsil::PixFmt Tarsil::Proc::IDataVideo::GetPixelFormat() const"
  "IDataVideo|15|Tarsil::Proc::IDataVideo::InterlaceMode Tarsil::Proc::IDataVideo::GetInterlaceMode() const"
  "IDataVideo|16|void Tarsil::Proc::IDataVideo::SetInterlaceMode(Tarsil::Proc::IDataVideo::InterlaceMode)"
  "IDataVideo|17|const AVFrame &Tarsil::Proc::IDataVideo::GetFrame() const"
  "IDataVideo|18|AVFrame &Tarsil::Proc::IDataVideo::GetFrame()"
  "IDataVideo|19|void Tarsil::Proc::IDataVideo::SetPixelAspect(int, int)"
  "IDataVideo|20|Details::PlaneTemplate<0> Tarsil::Proc::IDataVideo::GetPlane(unsigned char)"
  "IDataVideo|21|Details::PlaneTemplate<1> Tarsil::Proc::IDataVideo::GetPlaneConst(unsigned char) const"
  "IDataVideo|22|Details::PlaneTemplate<1> Tarsil::Proc::IDataVideo::GetExtraPlaneConst(Tarsil::Proc::IDataVideo::ExtraPlane) const"
  "IDataVideo|23|void Tarsil::Proc::IDataVideo::SetExtraPlaneConst(Tarsil::Proc::IDataVideo::ExtraPlane, const Details::PlaneTemplate<1> &)"
  "IDataVideo|24|boost::intrusive_ptr<IDataVideo> Tarsil::Proc::IDataVideo::GetUnusedCopy() const"
  "IDataVideo|25|boost::intrusive_ptr<IDataVideo> Tarsil::Proc::IDataVideo::Clone(Tarsil::CloneMode) const"
  "IDataVideo|26|void Tarsil::Proc::IDataVideo::Subframe(unsigned int, unsigned int, unsigned int, unsigned int)"
  "IDataVideo|27|void Tarsil::Proc::IDataVideo::PicturePad(unsigned int, unsigned int, unsigned int, unsigned int, const unsigned char *const)"
  "IFactoryDataVideo|0|Tarsil::Proc::IFactoryDataVideo::~IFactoryDataVideo() [scalar deleting]"
  "IFactoryDataVideo|1|unsigned int Tarsil::IRefCountable::AddRef() const"
  "IFactoryDataVideo|2|unsigned int Tarsil::IRefCountable::GetRefCount() const"
  "IFactoryDataVideo|3|unsigned int Tarsil::IRefCountable::Release() const"
  "IFactoryDataVideo|4|const std::vector<Tarsil::PixFmt> &Tarsil::Proc::IFactoryDataVideo::GetSupportedPixFmts() const"
  "IFactoryDataVideo|5|boost::intrusive_ptr<IDataVideo> Tarsil::Proc::IFactoryDataVideo::CreateData(Tarsil::PixFmt, const Tarsil::Conf::FrameInfo &) const"
)
set(entryCounts "IDataVideo|29" "IFactoryDataVideo|7")

# Defining the constructors makes the compiler emit, and so dump, both virtual tables.
file(WRITE ${WORK_DIR}/MsAbiProbe.cpp [=[
#include <Tarsil/Proc/IFactoryDataVideo.h>
Tarsil::Proc::IDataVideo::IDataVideo() = default;
Tarsil::Proc::IFactoryDataVideo::IFactoryDataVideo() = default;
]=])

# The host's C++ library headers serve for the layout; the MSVC target lacks the predefined
# atomics macros that they expect, so the host compiler's are passed on.
execute_process(COMMAND ${CLANGXX} -x c++ -dM -E /dev/null OUTPUT_VARIABLE predefined)
string(REGEX MATCHALL "#define __GCC_ATOMIC_[A-Z0-9_]+ [0-9]+" atomics "${predefined}")
set(defines)
foreach(line IN LISTS atomics)
  string(REGEX REPLACE "#define ([A-Z0-9_]+) ([0-9]+)" "-D\\1=\\2" define "${line}")
  list(APPEND defines ${define})
endforeach()
set(includes)
foreach(dir IN LISTS SYSTEM_INCLUDES)
  # GCC's own intrinsics headers are not for clang, which brings its own.
  if(NOT dir MATCHES "/lib/gcc/")
    list(APPEND includes -isystem ${dir})
  endif()
endforeach()

execute_process(
  COMMAND ${CLANGXX} --target=x86_64-pc-windows-msvc -fms-compatibility-version=19.29 -std=c++17 -Wno-\#warnings
    -DTARSIL_PROC_BUILD -nostdinc++ ${defines} ${includes}
    -I${SOURCE_DIR}/framework/Proc/include -I${SOURCE_DIR}/framework/Core/include -I${SOURCE_DIR}/framework/Conf/include
    -S -emit-llvm -o ${WORK_DIR}/MsAbiProbe.ll -Xclang -fdump-vtable-layouts ${WORK_DIR}/MsAbiProbe.cpp
  OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "clang could not compile the interfaces for the Microsoft ABI:\n${errors}")
endif()

# The table of each class: the block "VFTable for '...' in 'Tarsil::Proc::<class>' (N entries)."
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
    if(line MATCHES "^VFTable for .*'Tarsil::Proc::${class}' \\(([0-9]+) entries\\)")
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
