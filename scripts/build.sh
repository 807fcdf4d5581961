#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Configures and builds one preset: scripts/build.sh [default|asan|tsan] [extra cmake --build args]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" "$@"
