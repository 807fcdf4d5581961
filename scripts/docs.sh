#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the packages of the docs profile (the probe's and Doxygen: scripts/install-deps.sh
# docs), configures the libraries alone (no tests, benchmarks or tools) into build/docs and builds
# the API documentation there: build/docs/docs/html/index.html. Any Doxygen warning fails it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" docs >&2
cmake -S "$root" -B "$root/build/docs" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DD3D9CORE_BUILD_TESTS=OFF -DD3D9CORE_BUILD_BENCH=OFF -DD3D9CORE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$root/build/docs" --target docs
echo "docs: $root/build/docs/docs/html/index.html"
