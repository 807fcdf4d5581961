#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the demo on the simulated machine
# (the default one, or the JSON file named by D3D9SIM_MACHINE).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh default --target d3d9demo
exec build/default/bin/d3d9demo "$@"
