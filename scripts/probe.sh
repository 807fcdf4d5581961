#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the packages of the probe profile (scripts/install-deps.sh probe), builds d3d9probe
# alone (no tests, benchmarks or Windows build) into build/probe and runs it on the simulated
# machine (the default one, or the JSON file named by --machine or D3D9SIM_MACHINE). Without
# arguments it runs `d3d9probe adapters` and `d3d9probe walk --out out/`; with arguments,
# `d3d9probe <arguments>`.
# It runs in the caller's folder, so relative paths (--machine, --out) are the caller's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" probe >&2
mkdir -p "$root/build"
log="$root/build/probe-build.log"
build() {
  cmake -S "$root" -B "$root/build/probe" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DD3D9CORE_BUILD_TESTS=OFF -DD3D9CORE_BUILD_BENCH=OFF -DD3D9CORE_BUILD_TOOLS=ON &&
    cmake --build "$root/build/probe" --target d3d9probe ${JOBS:+-j "$JOBS"}
}
if ! build >"$log" 2>&1; then
  cat "$log" >&2
  exit 2
fi
echo "probe: built d3d9probe (build output in build/probe-build.log)" >&2
probe="$root/build/probe/bin/d3d9probe"
if [ $# -gt 0 ]; then
  exec "$probe" "$@"
fi
"$probe" adapters
"$probe" walk --out out/
echo "The pictures are in $PWD/out/ (1-nv12-drawn.png, 2-x8r8g8b8-converted.png, and with the OpenGL bridge 3-opengl-received.png, 4-sent-to-direct3d.png, 4-back-from-opengl.png)."
