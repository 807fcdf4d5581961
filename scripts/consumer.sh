#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the examples (examples/consumer, examples/bridge) the three ways a project uses the
# library, and runs each program: with find_package against an installed tree, with pkg-config,
# and with add_subdirectory of this checkout. Only the libraries are built (no tests, tools,
# benchmarks). The programs run with nothing set in the environment: a program built with the
# README's pkg-config line starts from the installed tree's prefix on its own.
# LIBRARY_BUILD=<folder> installs from a build of this checkout that exists already (scripts/test.sh
# passes the default build) instead of building the libraries for the installed tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; return 1; }; }
# Runs an example as a user would start it: no LD_LIBRARY_PATH or preload from the caller. Its
# output is shown; glog must have been set up before the library's first line ("Logging before
# InitGoogleLogging" says it was not), and the library's INFO lines show only with -v.
run() {
  local code=0
  env -u LD_LIBRARY_PATH -u LD_PRELOAD "$@" >"$work/run" 2>&1 || code=$?
  cat "$work/run"
  [ "$code" = 0 ] || { echo "$* exited $code" >&2; return 1; }
  if grep -q 'Logging before InitGoogleLogging' "$work/run"; then
    echo "$*: logs before glog is set up" >&2
    return 1
  fi
  if [ "${*: -1}" != -v ] && grep -q '^I[0-9]\{8\} ' "$work/run"; then
    echo "$*: prints the library's INFO lines without -v" >&2
    return 1
  fi
  return 0
}
# run_verbose PROGRAM: with -v, the library's INFO lines are there.
run_verbose() {
  run "$@" -v >/dev/null
  grep -q '^I[0-9]\{8\} ' "$work/run" || { echo "$* -v: no INFO line of the library" >&2; return 1; }
}
libs_only=(-DD3D9CORE_BUILD_TESTS=OFF -DD3D9CORE_BUILD_BENCH=OFF -DD3D9CORE_BUILD_TOOLS=OFF)
start=$SECONDS

echo "=== examples: find_package against an installed tree"
if [ -n "${LIBRARY_BUILD:-}" ]; then
  lib=$LIBRARY_BUILD
else
  lib="$work/lib"
  quiet cmake -S . -B "$lib" -G Ninja -DCMAKE_BUILD_TYPE=Release "${libs_only[@]}"
fi
quiet cmake --build "$lib" -j "$jobs"
quiet cmake --install "$lib" --prefix "$work/prefix"
# Only public headers are installed, and the shared objects carry their version.
for internal in Errors.h D3D9ApiLoader.h Direct3D9Loader.h DeviceHolderD3D9Internal.h; do
  if [ -e "$work/prefix/include/D3D9Core/$internal" ]; then echo "internal header installed: $internal" >&2; exit 1; fi
done
objdump -p "$work/prefix/lib/libD3D9Core.so" | grep -q 'SONAME *libD3D9Core\.so\.[0-9]' || { echo "libD3D9Core.so has no versioned SONAME" >&2; exit 1; }
# Both examples in one build (examples/CMakeLists.txt), and the bridge example's folder on its own.
quiet cmake -S examples -B "$work/find" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix"
quiet cmake --build "$work/find"
quiet cmake -S examples/bridge -B "$work/find-bridge" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix"
quiet cmake --build "$work/find-bridge"
run "$work/find/consumer/consumer"
run "$work/find/bridge/bridge"
run_verbose "$work/find/bridge/bridge"
run "$work/find-bridge/bridge"

echo "=== examples: pkg-config"
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
# Static linking asks for no more than the libraries' own needs: libavutil gives only its headers.
static_libs=$(pkg-config --static --libs d3d9core)
for unwanted in -lavutil -lva -lmfx -lOpenCL -lvdpau -ldrm; do
  if grep -qw -- "$unwanted" <<<"$static_libs"; then echo "pkg-config --static --libs d3d9core gives $unwanted" >&2; exit 1; fi
done
mkdir -p "$work/pc"
for example in consumer bridge; do
  # The README's line, as it stands (the examples set up glog themselves, so they name it too).
  # shellcheck disable=SC2046
  c++ -std=c++17 "examples/$example/main.cpp" -o "$work/pc/$example" $(pkg-config --cflags --libs d3d9core libglog)
  run "$work/pc/$example"
done

echo "=== examples: add_subdirectory"
quiet cmake -S examples -B "$work/sub" -G Ninja -DCMAKE_BUILD_TYPE=Release -DD3D9CORE_SOURCE_DIR="$root"
quiet cmake --build "$work/sub" -j "$jobs"
run "$work/sub/consumer/consumer"
run "$work/sub/bridge/bridge"
echo "=== examples: three builds in $((SECONDS - start)) s"
