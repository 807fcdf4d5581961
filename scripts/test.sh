#!/usr/bin/env bash
# Installs the dependencies, then builds and runs the whole test suite three times: a normal
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of
# the tests labelled "tsan"; then builds and runs the consumer example the three ways a project
# uses the library (scripts/consumer.sh), and the Windows build's suites under Wine
# (D3D9CORE_WINE=0 skips them). Any failure or sanitizer report fails the run. At the end, also
# when a phase fails, it prints the time of each phase that ran.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Phase times: begin NAME starts a phase, end closes it; a phase that is open when the script
# exits is the one that failed. Each phase shows its wall time and the processor time that its
# commands used (user + system), which on a loaded machine says what the phase itself needs.
phase_lines=()
phase="" phase_note="" phase_start=0 phase_cpu=0 run_start=$SECONDS
cpu_file=$(mktemp)
# cpu = processor seconds of the finished child processes so far (times must run in this shell).
cpu_now() {
  times >"$cpu_file"
  cpu=$(awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s }' "$cpu_file")
}
phase_line() { printf '%-22s %5d s wall %6d s cpu%s\n' "$@"; }
begin() { phase=$1 phase_note="" phase_start=$SECONDS; cpu_now; phase_cpu=$cpu; }
end() {
  cpu_now
  phase_lines+=("$(phase_line "$phase" $((SECONDS - phase_start)) $((cpu - phase_cpu)) "$phase_note")")
  phase=""
}
print_times() {
  local status=$?
  cpu_now
  echo "=== phase times"
  if [ ${#phase_lines[@]} -gt 0 ]; then printf '%s\n' "${phase_lines[@]}"; fi
  if [ -n "$phase" ]; then phase_line "$phase" $((SECONDS - phase_start)) $((cpu - phase_cpu)) "$phase_note  FAILED"; fi
  phase_line total $((SECONDS - run_start)) "$cpu" "  ($jobs jobs)"
  rm -f "$cpu_file"
  return $status
}
trap print_times EXIT

begin install; bash scripts/install-deps.sh; end
for preset in default asan tsan; do
  echo "=== $preset build"
  if [ "$preset" = tsan ]; then target=(--target tsan_tests); else target=(); fi
  begin "$preset build"; bash scripts/build.sh "$preset" -j "$jobs" "${target[@]}"; end
  echo "=== $preset tests"
  begin "$preset tests"; ctest --preset "$preset" -j "$jobs"; end
done
# The consumer's installed tree comes from the default build.
begin consumer; LIBRARY_BUILD=build/default JOBS=$jobs bash scripts/consumer.sh; end
if [ "${D3D9CORE_WINE:-1}" != 0 ]; then
  echo "=== Windows build on Wine"
  # wine-tests.sh says when its build is done ("wine-tests: built in N s"); the rest of its time
  # is Wine's: the prefix and the suites.
  wine_log=$(mktemp)
  begin "Windows build + Wine"
  status=0
  JOBS=$jobs bash scripts/wine-tests.sh | tee "$wine_log" || status=$?
  built=$(sed -n 's/^wine-tests: built in \([0-9]*\) s$/\1/p' "$wine_log")
  rm -f "$wine_log"
  if [ -n "$built" ]; then phase_note="  (the build $built s of it)"; fi
  [ "$status" = 0 ]
  end
fi
