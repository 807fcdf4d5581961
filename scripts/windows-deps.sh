#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the libraries that the Windows build needs and Debian has no mingw-w64 build of:
# glog and GLEW from their Debian source packages, GoogleTest from the sources libgtest-dev
# installs, libbacktrace (the call stacks' DWARF reader) from the GCC sources of gcc-12-source. They go to a cache outside the repository (D3D9CORE_MINGW_DEPS, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/d3d9core-mingw) and are built again only when the versions
# recorded there differ. Prints the prefix on its last line.
set -euo pipefail
prefix=${D3D9CORE_MINGW_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/d3d9core-mingw}
jobs=${JOBS:-4}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
work="$prefix/work"

cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
cross=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
  -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
  -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_SHARED_LINKER_FLAGS=-static" "-DCMAKE_EXE_LINKER_FLAGS=-static" -G Ninja)

# The source version of an installed binary package (a rebuild's "+bN" is not in the source's).
version_of() { dpkg-query -W -f='${Version}' "$1" | sed 's/+b[0-9]*$//'; }
stamp_ok() { [ -f "$prefix/$1.stamp" ] && [ "$(cat "$prefix/$1.stamp")" = "$2" ]; }

# Source packages come through a private APT configuration with deb-src entries for the archive
# this machine already uses, so the system's own sources and lists stay untouched.
fetch_source() {
  local package=$1 apt="$work/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/etc"
  if [ ! -f "$apt/etc/sources.list" ]; then
    local sources=()
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && sources+=("$f")
    done
    # One-line and deb822 entries of type deb, turned into deb-src.
    awk '
      /^deb / { sub(/^deb /, "deb-src "); print; next }
      /^Types:/ { types = $0; next }
      /^URIs:/ { uris = $2; next }
      /^Suites:/ { $1 = ""; suites = $0; next }
      /^Components:/ { $1 = ""; comps = $0; next }
      /^Signed-By:/ { signed = $2; next }
      /^$/ { if (types ~ /deb/ && uris != "") { n = split(suites, s, " "); for (i = 1; i <= n; i++) print "deb-src [signed-by=" signed "] " uris " " s[i] comps }
             types = uris = suites = comps = signed = "" }
      END { if (types ~ /deb/ && uris != "") { n = split(suites, s, " "); for (i = 1; i <= n; i++) print "deb-src [signed-by=" signed "] " uris " " s[i] comps } }
    ' "${sources[@]}" | grep -v 'signed-by=\] ' | sort -u >"$apt/etc/sources.list" || true
    sed -i 's/\[signed-by=\] //' "$apt/etc/sources.list"
    cat >"$apt/apt.conf" <<CONF
Dir::Etc::sourcelist "$apt/etc/sources.list";
Dir::Etc::sourceparts "-";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
CONF
    APT_CONFIG="$apt/apt.conf" apt-get update -qq
  fi
  (cd "$work" && APT_CONFIG="$apt/apt.conf" apt-get source -qq "$package" >/dev/null 2>&1) && return
  # The installed version's source may be superseded or out of reach (a security update): take
  # the archive's versions of the same source, newest first.
  local name=${package%%=*} v
  for v in $(APT_CONFIG="$apt/apt.conf" apt-cache showsrc "$name" | awk '/^Version:/ { print $2 }' | sort -rV); do
    (cd "$work" && APT_CONFIG="$apt/apt.conf" apt-get source -qq "$name=$v" >/dev/null 2>&1) && return
  done
  echo "windows-deps: no source of $name could be fetched" >&2
  return 1
}

# Unpacks Debian's source package $1 of version $2 and prints its folder.
unpacked_source() {
  rm -rf "$work/$1"-*/ && fetch_source "$1=$2"
  ls -d "$work/$1"-*/ | head -1
}

# cross_build NAME VERSION SOURCE [CMAKE_ARGS...]: builds and installs the CMake project in
# SOURCE for Windows and records VERSION as the cached one.
cross_build() {
  local name=$1 v=$2 src=$3
  shift 3
  echo "windows-deps: $name $v"
  cmake -S "$src" -B "$work/$name-build" "${cross[@]}" "$@" >/dev/null
  cmake --build "$work/$name-build" -j "$jobs" >/dev/null
  cmake --install "$work/$name-build" >/dev/null
  echo "$v" >"$prefix/$name.stamp"
}

build_glog() {
  local v; v=$(version_of libgoogle-glog-dev)
  stamp_ok glog "$v" && return
  cross_build glog "$v" "$(unpacked_source google-glog "$v")" -DBUILD_SHARED_LIBS=ON -DWITH_GFLAGS=OFF \
    -DWITH_GTEST=OFF -DWITH_UNWIND=OFF -DBUILD_TESTING=OFF
}

build_glew() {
  local v; v=$(version_of libglew-dev)
  stamp_ok glew "$v" && return
  cross_build glew "$v" "$(unpacked_source glew "$v")build/cmake" -DBUILD_UTILS=OFF -DGLEW_OSMESA=OFF
}

build_gtest() {
  local v; v=$(version_of libgtest-dev)
  stamp_ok gtest "$v" && return
  cross_build gtest "$v" /usr/src/googletest -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
}

# libpng for the probe's pictures, over the zlib of libz-mingw-w64-dev.
build_png() {
  local v; v=$(version_of libpng-dev)
  stamp_ok png "$v" && return
  cross_build png "$v" "$(unpacked_source libpng1.6 "$v")" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF
}

# libbacktrace, which GCC ships only inside its own sources: the call stacks read our modules'
# DWARF with it, whichever DbgHelp the process has. Built from the upstream tarball that Debian's
# gcc-12-source package carries, as a static archive with its two headers. Its memory comes from
# TarsilBacktraceMalloc, TarsilBacktraceRealloc and TarsilBacktraceFree, which the library that
# links it defines (a heap of its own, freed when that library is unloaded: libbacktrace itself
# cannot free what it read).
build_libbacktrace() {
  local v dir="$work/libbacktrace"
  v=$(apt-cache policy gcc-12-source | awk '/Candidate:/ { print $2 }')
  [ -n "$v" ] && [ "$v" != "(none)" ] || { echo "windows-deps: no gcc-12-source in the package lists" >&2; return 1; }
  # The recipe is part of what the cache holds.
  stamp_ok libbacktrace "$v, allocator hooks" && return
  echo "windows-deps: libbacktrace $v"
  rm -rf "$dir" && mkdir -p "$dir/build"
  (cd "$dir" && apt-get download -qq -o APT::Sandbox::User=root "gcc-12-source=$v" >/dev/null)
  dpkg-deb --fsys-tarfile "$dir"/gcc-12-source_*.deb | tar -x -C "$dir" --wildcards './usr/src/gcc-12/gcc-*.tar.xz'
  # libbacktrace's configure needs the tree's shared autoconf helpers beside it.
  tar -xJf "$dir"/usr/src/gcc-12/gcc-*.tar.xz -C "$dir" --wildcards '*/libbacktrace/*' '*/config/*' \
    '*/config.guess' '*/config.sub' '*/install-sh' '*/ltmain.sh' '*/missing' '*/include/*'
  local src; src=$(ls -d "$dir"/gcc-*/libbacktrace | head -1)
  cat >"$dir/allocator.h" <<'HOOKS'
#include <stdlib.h>
void *TarsilBacktraceMalloc(size_t size);
void *TarsilBacktraceRealloc(void *block, size_t size);
void TarsilBacktraceFree(void *block);
#define malloc TarsilBacktraceMalloc
#define realloc TarsilBacktraceRealloc
#define free TarsilBacktraceFree
HOOKS
  if ! (cd "$dir/build" && "$src/configure" --host=x86_64-w64-mingw32 CC=$cc CFLAGS="-O2 -g" \
    CPPFLAGS="-include $dir/allocator.h" &&
    make -j "$jobs" libbacktrace.la) >"$dir/build.log" 2>&1; then
    cat "$dir/build.log" >&2
    return 1
  fi
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$dir/build/.libs/libbacktrace.a" "$prefix/lib/"
  cp "$src/backtrace.h" "$dir/build/backtrace-supported.h" "$prefix/include/"
  # backtrace.h takes <stdint.h> through this header outside glibc.
  printf '#include <stdint.h>\n' >"$prefix/include/gstdint.h"
  rm -rf "$dir"
  echo "$v, allocator hooks" >"$prefix/libbacktrace.stamp"
}

# Header-only host libraries that Windows code uses as they are: Boost, and libavutil for the
# declaration of AVFrame (its layout is the same under mingw-w64), CLI11 and nlohmann/json.
link_host_headers() {
  mkdir -p "$prefix/host-include"
  ln -sfn /usr/include/boost "$prefix/host-include/boost"
  ln -sfn "$(dirname "$(find /usr/include -path '*/libavutil/frame.h' | head -1)")" "$prefix/host-include/libavutil"
  ln -sfn /usr/include/CLI "$prefix/host-include/CLI"
  ln -sfn /usr/include/nlohmann "$prefix/host-include/nlohmann"
}

mkdir -p "$work"
build_gtest
build_glog
build_glew
build_png
build_libbacktrace
link_host_headers
rm -rf "$work"/*-build
echo "$prefix"
