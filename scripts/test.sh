#!/usr/bin/env bash
# Installs the dependencies, then builds and runs the whole test suite three times: a normal
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of
# the tests labelled "tsan"; then builds and runs the consumer example the three ways a project
# uses the library (scripts/consumer.sh), and the Windows build's suites under Wine
# (D3D9CORE_WINE=0 skips them). Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
for preset in default asan tsan; do
  echo "=== $preset build"
  if [ "$preset" = tsan ]; then target=(--target tsan_tests); else target=(); fi
  bash scripts/build.sh "$preset" -j "$jobs" "${target[@]}"
  echo "=== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done
JOBS=$jobs bash scripts/consumer.sh
if [ "${D3D9CORE_WINE:-1}" != 0 ]; then
  echo "=== Windows build on Wine"
  JOBS=$jobs bash scripts/wine-tests.sh
fi
