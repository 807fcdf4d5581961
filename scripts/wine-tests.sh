#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the library, its interface and conformance suites, the exit, unload and plugin-host
# programs and the program that checks what loads before and after the first GetConnection for
# Windows with mingw-w64 (the preset "mingw") and runs them under Wine, on a private Xvfb (with
# GLX) and in a private Wine prefix whose registry names an NVIDIA adapter. It installs the build
# and checks the installed tree: every imported DLL is installed or Windows' own, and the
# installed probe runs in a Wine prefix of its own. Last, the release archive (target package):
# what it holds, its imports and notices, and its probe and the bridge example built against it
# under Wine. Everything it starts is stopped by process id when it ends, also on failure.
#   scripts/wine-tests.sh            (build folder build/mingw; JOBS sets the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/mingw"
jobs=${JOBS:-4}
start=$(date +%s)

D3D9CORE_MINGW_DEPS=$(bash scripts/windows-deps.sh | tail -1)
export D3D9CORE_MINGW_DEPS
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
# The installed tree, as a Windows user gets it: made again on every run.
install="$build/install"
rm -rf "$install"
cmake --install "$build" --prefix "$install" >/dev/null
echo "wine-tests: built in $(($(date +%s) - start)) s"

# check_imports TREE: every DLL that a PE file of TREE imports is installed beside it or is one
# of Windows' own (cmake/windows-system-dlls.txt); prints each that is neither.
system_dlls=$(sed 's/#.*//' cmake/windows-system-dlls.txt | awk 'NF { print $1 }')
check_imports() {
  local tree=$1 file folder dll missing=0
  while IFS= read -r file; do
    folder=$(dirname "$file")
    for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
      if [ -n "$(find "$folder" -maxdepth 1 -iname "$dll" -print -quit)" ]; then continue; fi
      if grep -qixF "$dll" <<<"$system_dlls"; then continue; fi
      echo "${file#"$tree"/} imports $dll, which is neither installed beside it nor a Windows system DLL"
      missing=1
    done
  done < <(find "$tree" -type f \( -iname '*.dll' -o -iname '*.exe' \) | sort)
  return $missing
}
status=0
echo "=== installed tree: imports"
echo "installed DLLs: $(cd "$install" && find . -iname '*.dll' | sed 's|^\./||' | sort | tr '\n' ' ')"
if ! check_imports "$install"; then
  echo "FAIL: the installed tree imports DLLs that it does not ship"
  status=1
fi
# The check itself: the same tree without glew32.dll, or without mingw-w64's thread runtime, must
# be refused, naming it.
for missing in "glew32.dll:bin/D3D9CoreBridge.dll" "libwinpthread-1.dll:bin/libD3D9Core.dll"; do
  dll=${missing%%:*} importer=${missing#*:}
  broken=$(mktemp -d "$build/broken-tree.XXXXXX")
  cp -r "$install/bin" "$broken/"
  rm "$broken/bin/$dll"
  refusal=$(check_imports "$broken" || true)
  if grep -qF "$importer imports $dll" <<<"$refusal"; then
    echo "ok: a tree without $dll is refused"
  else
    echo "FAIL: the import check accepted a tree without $dll"
    status=1
  fi
  rm -rf "$broken"
done

xvfb_pid="" fresh_prefix=""
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$fresh_prefix" ]; then WINEPREFIX="$fresh_prefix" wineserver -k 2>/dev/null || true; rm -rf "$fresh_prefix"; fi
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

# The installed probe in a Wine prefix of its own, made for this run, so that nothing of the
# build folder or of the suites' prefix helps it start. Wine's built-in zlib1 stays on: Wine's own
# user32.dll and dbghelp.dll import it (Debian's Wine 8), so without it no program starts at all;
# that the tree itself needs no zlib1.dll is the import check's (zlib1.dll is not a system DLL).
echo "=== installed d3d9probe adapters in a fresh Wine prefix"
fresh_prefix=$(mktemp -d -u "$build/fresh-prefix.XXXXXX")
probe_code=0 begin=$(date +%s%N)
(export WINEPREFIX="$fresh_prefix"
  timeout 120 wine wineboot -i >/dev/null 2>&1
  cd "$install/bin" && timeout 120 wine ./d3d9probe.exe adapters) >"$build/probe-installed.txt" 2>&1 || probe_code=$?
grep -v '^[IWE][0-9]\{8\} \|InitGoogleLogging' "$build/probe-installed.txt" | sed 's/^/  /'
echo "installed d3d9probe adapters: exit $probe_code ($((($(date +%s%N) - begin) / 1000000)) ms with the new prefix)"
if [ "$probe_code" -ne 0 ]; then
  cat "$build/probe-installed.txt"
  status=1
fi
WINEPREFIX="$fresh_prefix" wineserver -k 2>/dev/null || true
rm -rf "$fresh_prefix"
fresh_prefix=""

for suite in tests_conformance tests_interface tests_D3D9Core_platform; do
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
# Wine's machine captured by the Windows probe and replayed natively by the stand-in: the same
# `adapters --json` (but for the machine's name), and a walk that fails at the same step with the
# same text as the walk on Wine (today the NV12 frame's allocation: Wine's decoder service answers
# E_NOTIMPL).
echo "=== d3d9probe capture on Wine, replayed by the stand-in"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target d3d9probe >/dev/null
native="$root/build/default/bin/d3d9probe" captured="$build/wine-machine.json"
without_name() { tr -d '\r' | grep -v '^  "machine": '; }
failed_step() { tr -d '\r' | sed -n 's/^  FAIL *[0-9.]* ms  //p'; }
replay_ok=1
rm -f "$captured"
if ! (cd "$build/bin" && timeout 120 wine ./d3d9probe.exe capture --out wine-machine.json 2>/dev/null |
  tr -d '\r' | sed 's/^/  /' && mv wine-machine.json "$captured"); then
  replay_ok=0
fi
if [ "$replay_ok" -eq 1 ]; then
  (cd "$build/bin" && timeout 120 wine ./d3d9probe.exe adapters --json 2>/dev/null) | without_name >"$build/wine-adapters.json" || true
  timeout 120 "$native" adapters --json --machine "$captured" 2>/dev/null | without_name >"$build/replay-adapters.json" || true
  if diff "$build/wine-adapters.json" "$build/replay-adapters.json"; then
    echo "ok: the replayed adapters --json equals Wine's ($(grep -c '"ordinal"' "$build/wine-adapters.json") adapter(s))"
  else
    replay_ok=0
  fi
  wine_failure=$( (cd "$build/bin" && timeout 120 wine ./d3d9probe.exe walk 2>/dev/null || true) | failed_step)
  replay_failure=$( (timeout 120 "$native" walk --machine "$captured" 2>/dev/null || true) | failed_step)
  echo "  on Wine:  ${wine_failure:-no failed step}"
  echo "  replayed: ${replay_failure:-no failed step}"
  if [ -z "$wine_failure" ] || [ "$wine_failure" != "$replay_failure" ]; then
    replay_ok=0
  fi
fi
if [ "$replay_ok" -eq 1 ]; then
  echo "ok: the capture of Wine replays as Wine answers"
else
  echo "FAIL: the capture of Wine replayed by the stand-in (machine file: $captured)"
  status=1
fi
# The OpenGL service where programs end: its window answers and broadcasts do not wait for it; a
# device kept in a static object of the program (released before ExitProcess) or of a DLL
# (released at the DLL's detach, after ExitProcess has ended the OpenGL thread); a plugin freed
# with FreeLibrary, twice, leaving no thread but the OpenGL thread.
#   bounded <line>... -- <command>: the command ends by itself within 10 s, with code 0 and with
#   every line named in its output.
bounded() {
  local lines=() out="$build/wine-run.txt" code=0 begin line failed=0
  while [ "$1" != "--" ]; do lines+=("$1"); shift; done
  shift
  begin=$(date +%s%N)
  (cd "$build/bin" && timeout 10 "$@") >"$out" 2>&1 || code=$?
  grep -v '^[IWE][0-9]\{8\} \|InitGoogleLogging' "$out" | sed 's/^/  /'
  for line in "${lines[@]}"; do grep -qF "$line" "$out" || failed=1; done
  if [ "$code" -ne 0 ] || [ "$failed" -ne 0 ]; then
    echo "FAIL: $* (code $code, after $((($(date +%s%N) - begin) / 1000000)) ms)"
    status=1
  else
    echo "ok: $* ($((($(date +%s%N) - begin) / 1000000)) ms)"
  fi
}
echo "=== exit and unload on Wine"
bounded "messages: PASS" -- wine ./ogl_messages.exe
for where in program program-lazy; do
  bounded "releasing: the last task ran" "released: the device" -- wine ./exit_static.exe $where
done
# Wine's Direct3D releases a device through its command-stream thread, which ExitProcess has
# ended as well: at a DLL's detach that release waits for ever inside Wine (seen here), so this
# run turns the command stream off to reach the library's part of the exit.
bounded "releasing: the last task refused" "released: the device" -- \
  env WINE_D3D_CONFIG=csmt=0x0 wine ./exit_static.exe library
bounded "round 2: OpenGL thread" "threads: " "unload: PASS" -- wine ./unload_host.exe
# A plugin host: 100 rounds of loading a plugin that uses the library (a device, its bridge, an
# OpenGL task, a locked frame, a raised error) and freeing it. After the first round the process's
# handles and threads stay as they are; both counts are printed.
echo "=== plugin host: 100 rounds of load, use and free on Wine"
rounds_code=0 begin=$(date +%s%N)
(cd "$build/bin" && timeout 300 wine ./rounds_host.exe) >"$build/rounds-host.txt" 2>&1 || rounds_code=$?
grep -v '^[IWE][0-9]\{8\} \|InitGoogleLogging' "$build/rounds-host.txt" | sed 's/^/  /'
if [ "$rounds_code" -ne 0 ] || ! grep -qF "rounds: PASS" "$build/rounds-host.txt"; then
  echo "FAIL: rounds_host.exe (code $rounds_code)"
  status=1
else
  echo "ok: rounds_host.exe ($((($(date +%s%N) - begin) / 1000000)) ms)"
fi
# Call stacks of raised errors: the first error of a fresh process names the library's raising
# function with its repository-relative file, and 8 threads raising at once all get named stacks.
# Its cost is the raising thread's processor time, the least of three processes: about 100 ms on an
# idle machine, printed against the 200 ms it must stay under there. The run fails above 500 ms,
# which a busy machine does not reach and the old per-process symbol loading (over 1,000 ms) does.
# The probe's first error (its failing NV12 allocation on Wine, the platform's call included) is
# printed beside it as a wall time.
echo "=== raised errors' call stacks on Wine"
# The programs' own exit codes are judged from their output (the probe's walk fails on Wine).
least_ms() { sort -n | head -1; }
rm -f "$build/stacks-first.txt"
for _ in 1 2 3; do
  (cd "$build/bin" && timeout 60 wine ./raised_stacks.exe first 2>/dev/null || true) | tr -d '\r' >>"$build/stacks-first.txt"
done
first=$(sed -n 's/^first raised error: \([0-9.]*\) ms$/\1/p' "$build/stacks-first.txt" | least_ms)
processor=$(sed -n 's/^first raised error, processor: \([0-9.]*\) ms$/\1/p' "$build/stacks-first.txt" | least_ms)
probe=$(for _ in 1 2 3; do
  (cd "$build/bin" && timeout 60 wine ./d3d9probe.exe walk 2>/dev/null || true) |
    tr -d '\r' | sed -n 's/^  FAIL *\([0-9.]*\) ms  allocate an NV12 frame: error: .*/\1/p'
done | least_ms)
echo "  first raised error: ${processor:-none} ms of processor time (200 ms on an idle machine, at most 500), ${first:-none} ms wall (least of 3); the probe's: ${probe:-none} ms wall"
if [ -z "$processor" ] || [ -z "$probe" ] || grep -q '^FAIL' "$build/stacks-first.txt" ||
  ! awk -v a="$processor" 'BEGIN { exit !(a >= 0 && a < 500) }'; then
  grep -v '^first raised error' "$build/stacks-first.txt" | sed 's/^/  /'
  echo "FAIL: the first raised error's stack (named, under 500 ms of processor time)"
  status=1
fi
rm -f "$build/stacks-first.txt"
bounded "threads: 8 of 8 stacks name the raiser" -- wine ./raised_stacks.exe threads
# ---- Call stacks beside a host's DbgHelp and on Microsoft's DbgHelp ----
# A host with its own DbgHelp session on GetCurrentProcess() around the library's errors: the
# stacks stay right and the host's session answers and keeps its options. Then the same programs
# beside a stand-in dbghelp.dll that answers as Microsoft's does for modules without a PDB (their
# exports only, the nearest one before an address, no lines), loaded in place of Wine's: no frame
# names an export that does not cover it (also when the stand-in claims symbols that end before
# the address), the library's session is one of its own, and the stack reads as with Wine's.
# Last, a plugin host that loads and frees the core library 24 times: what the stacks read goes
# with the library.
echo "=== call stacks beside a host's DbgHelp session and on a stand-in for Microsoft's DbgHelp, on Wine"
stack_of() { tr -d '\r' <"$build/wine-run.txt" | sed -n 's/^stack| //p' | sed '/ main at /q' | sed 's/ in .*\\/ in /'; }
bounded "dbghelp: system" "host: PASS" -- wine ./dbghelp_host.exe
bounded "dbghelp: system" "exports: PASS" -- wine ./raised_stacks.exe exports
system_stack=$(stack_of)
standin=$(mktemp -d "$build/dbghelp-standin.XXXXXX")
cp "$build/bin"/*.dll "$build/bin/raised_stacks.exe" "$build/bin/dbghelp_host.exe" "$build/bin/dbghelp-standin/dbghelp.dll" "$standin/"
standin_run=(env -C "$standin" WINEDLLOVERRIDES="$WINEDLLOVERRIDES;dbghelp=n")
bounded "dbghelp: stand-in" "host: PASS" -- "${standin_run[@]}" wine ./dbghelp_host.exe
bounded "dbghelp: stand-in" "exports: PASS" -- "${standin_run[@]}" DBGHELP_STANDIN_SYMBOL_SIZE=1 wine ./raised_stacks.exe exports
bounded "dbghelp: stand-in" "exports: PASS" -- "${standin_run[@]}" wine ./raised_stacks.exe exports
standin_stack=$(stack_of)
if [ -n "$system_stack" ] && [ "$system_stack" = "$standin_stack" ]; then
  echo "ok: the stack reads the same on the stand-in as on Wine's DbgHelp ($(wc -l <<<"$standin_stack") lines)"
else
  echo "FAIL: the stack differs between Wine's DbgHelp and the stand-in"
  diff <(echo "$system_stack") <(echo "$standin_stack") | sed 's/^/  /' || true
  status=1
fi
rm -rf "$standin"
bounded "a round (at most" "): PASS" -- wine ./stacks_unload.exe
# ---- end of the DbgHelp block ----
# The bridge's libraries load on the first GetConnection, the module from the library's folder;
# Wine has no WGL_NV_DX_interop, so there is no bridge, but OpenGL was loaded to find that out.
echo "=== bridge libraries loaded when first needed, on Wine"
bounded "NV_DX_interop unsupported" "lazy: PASS" -- wine ./lazy_bridge.exe expect-none
# ---- The release archive ----------------------------------------------------------------------
# `cmake --build --preset mingw --target package` makes D3D9Core-<version>-win64.zip. Unpacked as
# a Windows user unpacks it: it holds the files a user needs; every DLL that its files import is
# in it or Windows' own; its notices name each third-party component with its license text (and
# every third-party DLL it ships); and in a Wine prefix made for it, its d3d9probe.exe adapters
# runs and the bridge example, built with mingw-w64 against the unpacked CMake package, runs.
echo "=== release archive"
archive_dir="$build/archive-test" archive_prefix=""
archive_cleanup() {
  if [ -n "$archive_prefix" ]; then WINEPREFIX="$archive_prefix" wineserver -k 2>/dev/null || true; rm -rf "$archive_prefix"; fi
  archive_prefix=""
}
trap 'archive_cleanup; cleanup' EXIT
rm -rf "$archive_dir" "$build"/D3D9Core-*-win64.zip
mkdir -p "$archive_dir"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
archive="$build/D3D9Core-$version-win64.zip"
cmake --build --preset mingw --target package >"$archive_dir/package.log" 2>&1 || { cat "$archive_dir/package.log"; status=1; }
# CMake unpacks ZIP archives itself, so no unzip program is needed.
mkdir -p "$archive_dir/unpacked"
(cd "$archive_dir/unpacked" && cmake -E tar xf "$archive") || status=1
unpacked="$archive_dir/unpacked/D3D9Core-$version-win64"
echo "archive: $(basename "$archive"), $(($(stat -c %s "$archive") / 1024)) KiB; DLLs: $(cd "$unpacked/bin" && ls -- *.dll | tr '\n' ' ')"
for file in bin/d3d9probe.exe bin/libD3D9Core.dll bin/D3D9CoreBridge.dll include/D3D9Core/DeviceD3D9.h \
  include/Tarsil/Ogl/Frame.h lib/libD3D9Core.dll.a lib/cmake/D3D9Core/D3D9CoreConfig.cmake \
  lib/pkgconfig/d3d9core.pc LICENSE THIRD-PARTY-NOTICES.txt; do
  [ -s "$unpacked/$file" ] || { echo "FAIL: the archive lacks $file"; status=1; }
done
if ! check_imports "$unpacked"; then
  echo "FAIL: the archive's files import DLLs that it does not hold"
  status=1
fi
# check_notices TREE: THIRD-PARTY-NOTICES.txt of TREE has a section for each component of the
# Windows binaries, with its license text in licenses/, and names every DLL of bin/ that is not
# the project's own; prints what is missing.
check_notices() {
  local tree=$1 component text dll missing=0
  for component in glog GLEW libpng zlib "GCC runtime" winpthreads libbacktrace Boost CLI11 nlohmann/json; do
    text=$(awk -v c="$component" '/^[^ ]/ && index($0, c) { found = 1; next } found && /^  Text:/ { print $2; exit } /^$/ { found = 0 }' \
      "$tree/THIRD-PARTY-NOTICES.txt" 2>/dev/null)
    if [ -z "$text" ]; then
      echo "THIRD-PARTY-NOTICES.txt has no section of $component"
      missing=1
    elif [ ! -s "$tree/$text" ]; then
      echo "$component: its license text $text is not in the archive"
      missing=1
    fi
  done
  for dll in $(cd "$tree/bin" && ls -- *.dll); do
    case $dll in libD3D9Core.dll | D3D9CoreBridge.dll | libTarsil*.dll) continue ;; esac
    grep -qF "$dll" "$tree/THIRD-PARTY-NOTICES.txt" || { echo "THIRD-PARTY-NOTICES.txt does not name $dll"; missing=1; }
  done
  return $missing
}
if check_notices "$unpacked"; then
  echo "ok: the notices name each component, with its license text"
else
  echo "FAIL: the archive's notices"
  status=1
fi
# The check itself: notices without glog's section, and a DLL that no notice names, are refused.
broken=$(mktemp -d "$archive_dir/broken.XXXXXX")
cp -r "$unpacked/bin" "$unpacked/licenses" "$broken/"
grep -v '^glog$' "$unpacked/THIRD-PARTY-NOTICES.txt" >"$broken/THIRD-PARTY-NOTICES.txt"
touch "$broken/bin/libunnamed-1.dll"
refusal=$(check_notices "$broken" || true)
if grep -qF "no section of glog" <<<"$refusal" && grep -qF "does not name libunnamed-1.dll" <<<"$refusal"; then
  echo "ok: notices without glog, or missing a shipped DLL, are refused"
else
  echo "FAIL: the notices check accepted notices without glog or a DLL they do not name: $refusal"
  status=1
fi
rm -rf "$broken"
# The bridge example, built as a Windows project of a user would build it: mingw-w64, the
# unpacked package found by find_package (its dependencies from the Windows libraries' prefix).
if ! cmake -S examples/bridge -B "$archive_dir/bridge" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DD3D9Core_DIR="$unpacked/lib/cmake/D3D9Core" \
  -DD3D9CORE_AVUTIL_INCLUDE_DIR="$D3D9CORE_MINGW_DEPS/host-include" >"$archive_dir/bridge.log" 2>&1 ||
  ! cmake --build "$archive_dir/bridge" >>"$archive_dir/bridge.log" 2>&1; then
  cat "$archive_dir/bridge.log"
  echo "FAIL: the bridge example does not build against the unpacked archive"
  status=1
fi
grep -q "$unpacked/lib/cmake/D3D9Core" "$archive_dir/bridge/CMakeCache.txt" ||
  { echo "FAIL: the bridge example did not take the archive's package"; status=1; }
archive_prefix=$(mktemp -d -u "$archive_dir/prefix.XXXXXX")
(export WINEPREFIX="$archive_prefix"
  timeout 120 wine wineboot -i >/dev/null 2>&1
  cd "$unpacked/bin"
  code=0
  timeout 120 wine ./d3d9probe.exe adapters >"$archive_dir/probe.txt" 2>&1 || code=$?
  echo "archive's d3d9probe adapters: exit $code"
  [ "$code" = 0 ] || { cat "$archive_dir/probe.txt"; exit 1; }
  # The program goes beside the archive's DLLs, as an application's folder holds them. Wine has no
  # WGL_NV_DX_interop: the example opens the device, finds no bridge, says so and ends with 1.
  cp "$archive_dir/bridge/bridge.exe" .
  code=0
  timeout 120 wine ./bridge.exe >"$archive_dir/bridge.txt" 2>&1 || code=$?
  rm -f bridge.exe
  tr -d '\r' <"$archive_dir/bridge.txt" | sed 's/^/  /'
  echo "bridge example on the archive: exit $code"
  grep -q "bridge: adapter 0 has no OpenGL bridge" "$archive_dir/bridge.txt" && [ "$code" = 1 ] &&
    ! grep -q "Logging before InitGoogleLogging\|^I[0-9]\{8\} " "$archive_dir/bridge.txt") || {
  echo "FAIL: the archive's programs in a fresh Wine prefix"
  status=1
}
archive_cleanup
# ---- end of the release archive's block -------------------------------------------------------

echo "wine-tests: done in $(($(date +%s) - start)) s"
exit $status
