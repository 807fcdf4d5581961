#!/usr/bin/env bash
# Builds the library and its interface and conformance suites for Windows with mingw-w64 and runs
# them under Wine, on a private Xvfb (with GLX) and in a private Wine prefix whose registry names
# an NVIDIA adapter. Everything it starts is stopped by process id when it ends, also on failure.
#   scripts/wine-tests.sh            (build folder build/mingw; JOBS sets the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/mingw"
jobs=${JOBS:-4}
start=$(date +%s)

deps=$(bash scripts/windows-deps.sh | tail -1)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DD3D9CORE_MINGW_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DD3D9CORE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
echo "wine-tests: built in $(($(date +%s) - start)) s"

xvfb_pid=""
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to the pipe.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension GLX -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
display=$(cat "$display_file")
rm -f "$display_file"
[ -n "$display" ] || { echo "wine-tests: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$display" WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot -i >/dev/null 2>&1
  # Wine's Direct3D names the adapter from these values: an NVIDIA card, as the library expects.
  wine reg add 'HKCU\Software\Wine\Direct3D' /v VideoPciVendorID /t REG_DWORD /d 0x10de /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Direct3D' /v VideoPciDeviceID /t REG_DWORD /d 0x1c82 /f >/dev/null 2>&1
fi

status=0
for suite in tests_conformance tests_interface; do
  echo "=== $suite on Wine"
  if ! (cd "$build/bin" && timeout 600 wine "./$suite.exe" --gtest_color=no); then
    status=1
  fi
done
# The probe on Wine's adapter: described, the extended runtime, and no bridge (Wine has no
# WGL_NV_DX_interop).
echo "=== d3d9probe adapters on Wine"
if ! (cd "$build/bin" && timeout 120 wine ./d3d9probe.exe adapters 2>/dev/null | tee "$build/probe-adapters.txt" | grep "runtime extended.*NV_DX_interop unsupported" >/dev/null); then
  cat "$build/probe-adapters.txt"
  status=1
fi
echo "wine-tests: done in $(($(date +%s) - start)) s"
exit $status
