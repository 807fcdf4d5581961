#!/usr/bin/env bash
# Builds the consumer example (examples/consumer) the three ways a project uses the library, and
# runs each: with find_package against an installed tree, with pkg-config, and with
# add_subdirectory of this checkout. Only the libraries are built (no tests, tools, benchmarks).
# LIBRARY_BUILD=<folder> installs from a build of this checkout that exists already (scripts/test.sh
# passes the default build) instead of building the libraries for the installed tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; return 1; }; }
libs_only=(-DD3D9CORE_BUILD_TESTS=OFF -DD3D9CORE_BUILD_BENCH=OFF -DD3D9CORE_BUILD_TOOLS=OFF)
start=$SECONDS

echo "=== consumer: find_package against an installed tree"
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
quiet cmake -S examples/consumer -B "$work/find" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix"
quiet cmake --build "$work/find"
"$work/find/consumer"

echo "=== consumer: pkg-config"
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
mkdir -p "$work/pc"
# shellcheck disable=SC2046
c++ -std=c++17 examples/consumer/main.cpp -o "$work/pc/consumer" $(pkg-config --cflags --libs d3d9core) \
  -Wl,-rpath,"$(pkg-config --variable=libdir d3d9core)"
"$work/pc/consumer"

echo "=== consumer: add_subdirectory"
quiet cmake -S examples/consumer -B "$work/sub" -G Ninja -DCMAKE_BUILD_TYPE=Release -DD3D9CORE_SOURCE_DIR="$root"
quiet cmake --build "$work/sub" -j "$jobs"
"$work/sub/consumer"
echo "=== consumer: three builds in $((SECONDS - start)) s"
