#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the dependencies, then builds and runs the whole test suite three times: a normal
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of
# the tests labelled "tsan"; then builds and runs the consumer example the three ways a project
# uses the library (scripts/consumer.sh), and the Windows build's suites under Wine
# (D3D9CORE_WINE=0 skips them). Any failure or sanitizer report fails the run. At the end, also
# when a phase fails, it prints each phase's wall time and the processor time (user + system) its
# commands used: on a loaded machine the second says what the phase itself needs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

times_dir=$(mktemp -d)
phase_lines=() phase="" phase_note="" phase_start=0 cpu_total=0 run_start=$SECONDS

# The processor seconds recorded by `times` in a file (its second line: the children's user and
# system time).
cpu_of() { awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s }' "$1"; }
phase_line() { printf '%-22s %5d s wall %6d s cpu%s\n' "$@"; }

# phase_begin NAME COMMAND...: runs the command as the phase NAME, under a shell of its own that
# records the processor time of what it ran; phase_end adds the phase to the table.
phase_begin() {
  phase=$1 phase_note="" phase_start=$SECONDS
  shift
  rm -f "$times_dir/phase"
  bash -c '"$@"; status=$?; times >"$0"; exit $status' "$times_dir/phase" "$@"
}
phase_end() {
  local cpu
  cpu=$(cpu_of "$times_dir/phase")
  cpu_total=$((cpu_total + cpu))
  phase_lines+=("$(phase_line "$phase" $((SECONDS - phase_start)) "$cpu" "$phase_note")")
  phase=""
}
run() {
  phase_begin "$@"
  phase_end
}

# A phase that is still open when the script ends is the one that failed.
print_times() {
  local status=$? cpu=0
  echo "=== phase times"
  if [ ${#phase_lines[@]} -gt 0 ]; then printf '%s\n' "${phase_lines[@]}"; fi
  if [ -n "$phase" ]; then
    if [ -s "$times_dir/phase" ]; then cpu=$(cpu_of "$times_dir/phase"); fi
    cpu_total=$((cpu_total + cpu))
    phase_line "$phase" $((SECONDS - phase_start)) "$cpu" "$phase_note  FAILED"
  fi
  phase_line total $((SECONDS - run_start)) "$cpu_total" "  ($jobs jobs)"
  rm -rf "$times_dir"
  return $status
}
trap print_times EXIT

run install bash scripts/install-deps.sh
for preset in default asan tsan; do
  echo "=== $preset build"
  if [ "$preset" = tsan ]; then target=(--target tsan_tests); else target=(); fi
  run "$preset build" bash scripts/build.sh "$preset" -j "$jobs" "${target[@]}"
  echo "=== $preset tests"
  run "$preset tests" ctest --preset "$preset" -j "$jobs"
done
run fuzz env JOBS="$jobs" bash scripts/fuzz.sh
# The consumer's installed tree comes from the default build.
run consumer env LIBRARY_BUILD=build/default JOBS="$jobs" bash scripts/consumer.sh
if [ "${D3D9CORE_WINE:-1}" != 0 ]; then
  echo "=== Windows build on Wine"
  # wine-tests.sh says when its build is done ("wine-tests: built in N s"); the rest of its time
  # is Wine's: the prefix and the suites.
  wine_status=0
  phase_begin "Windows build + Wine" bash -c 'set -o pipefail; JOBS=$1 bash scripts/wine-tests.sh | tee "$0"' \
    "$times_dir/wine.log" "$jobs" || wine_status=$?
  built=$(sed -n 's/^wine-tests: built in \([0-9]*\) s$/\1/p' "$times_dir/wine.log")
  if [ -n "$built" ]; then phase_note="  (the build $built s of it)"; fi
  [ "$wine_status" = 0 ]
  phase_end
fi
