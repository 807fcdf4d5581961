#!/usr/bin/env bash
# Installs the dependencies, then builds and runs the whole test suite three times: a normal
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a ThreadSanitizer build of
# the tests labelled "tsan"; then builds and runs the consumer example the three ways a project
# uses the library (scripts/consumer.sh). The Windows build's suites under Wine run beside all of
# it (D3D9CORE_WINE=0 skips them). Any failure or sanitizer report fails the run. At the end, also
# when a phase fails, it prints each phase's wall time and the processor time (user + system) its
# commands used: on a loaded machine the second says what the phase itself needs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

times_dir=$(mktemp -d)
phase_lines=() phase="" phase_start=0 cpu_total=0 wine_pid="" run_start=$SECONDS

# The processor seconds recorded by `times` in a file (its second line: the children's user and
# system time).
cpu_of() { awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } printf "%d", s }' "$1"; }
phase_line() { printf '%-22s %5d s wall %6d s cpu%s\n' "$@"; }

# run NAME COMMAND...: one phase. The command runs under a shell of its own that records the
# processor time of what it ran, so that a job running beside it is not counted with it.
run() {
  phase=$1 phase_start=$SECONDS
  shift
  rm -f "$times_dir/phase"
  bash -c '"$@"; status=$?; times >"$0"; exit $status' "$times_dir/phase" "$@"
  local cpu
  cpu=$(cpu_of "$times_dir/phase")
  cpu_total=$((cpu_total + cpu))
  phase_lines+=("$(phase_line "$phase" $((SECONDS - phase_start)) "$cpu" "")")
  phase=""
}

print_times() {
  local status=$? cpu=0 stopped=""
  if [ -n "$wine_pid" ]; then
    # A native phase failed first: the Windows job stops (its own cleanup ends Xvfb and Wine).
    kill -TERM -- -"$wine_pid" 2>/dev/null || true
    wait "$wine_pid" 2>/dev/null || true
    stopped="Windows build + Wine: stopped, a native phase failed first"
  fi
  echo "=== phase times"
  if [ ${#phase_lines[@]} -gt 0 ]; then printf '%s\n' "${phase_lines[@]}"; fi
  if [ -n "$phase" ]; then
    [ -s "$times_dir/phase" ] && cpu=$(cpu_of "$times_dir/phase")
    cpu_total=$((cpu_total + cpu))
    phase_line "$phase" $((SECONDS - phase_start)) "$cpu" "  FAILED"
  fi
  if [ -n "$stopped" ]; then echo "$stopped"; fi
  phase_line total $((SECONDS - run_start)) "$cpu_total" "  ($jobs jobs)"
  rm -rf "$times_dir"
  return $status
}
trap print_times EXIT

run install bash scripts/install-deps.sh

# The Windows build and its suites on Wine need nothing of the native builds: they run beside
# them and so use the time in which the native phases leave a core idle (configure steps, tests
# that wait). Started with job control on, the job has a process group of its own (its id is the
# job's). Its output follows the native phases'.
if [ "${D3D9CORE_WINE:-1}" != 0 ]; then
  wine_start=$SECONDS
  set -m
  bash -c 'JOBS=$1 bash scripts/wine-tests.sh >"$0/wine.log" 2>&1; status=$?; times >"$0/wine"; exit $status' \
    "$times_dir" "$jobs" &
  wine_pid=$!
  set +m
fi

for preset in default asan tsan; do
  echo "=== $preset build"
  if [ "$preset" = tsan ]; then target=(--target tsan_tests); else target=(); fi
  run "$preset build" bash scripts/build.sh "$preset" -j "$jobs" "${target[@]}"
  echo "=== $preset tests"
  run "$preset tests" ctest --preset "$preset" -j "$jobs"
done
# The consumer's installed tree comes from the default build.
run consumer env LIBRARY_BUILD=build/default JOBS="$jobs" bash scripts/consumer.sh

if [ -n "$wine_pid" ]; then
  echo "=== Windows build on Wine (beside the native phases)"
  phase="Windows build + Wine" phase_start=$wine_start
  wine_status=0
  wait "$wine_pid" || wine_status=$?
  wine_pid=""
  cat "$times_dir/wine.log"
  cp "$times_dir/wine" "$times_dir/phase"
  # wine-tests.sh says when its build is done ("wine-tests: built in N s") and when it is done
  # ("wine-tests: done in N s"): its wall time, from its start beside the default build.
  built=$(sed -n 's/^wine-tests: built in \([0-9]*\) s$/\1/p' "$times_dir/wine.log")
  done_in=$(sed -n 's/^wine-tests: done in \([0-9]*\) s$/\1/p' "$times_dir/wine.log")
  [ "$wine_status" = 0 ]
  cpu=$(cpu_of "$times_dir/wine")
  cpu_total=$((cpu_total + cpu))
  phase_lines+=("$(phase_line "$phase" "${done_in:-0}" "$cpu" "  (beside the native phases; the build ${built:-?} s of it)")")
  phase=""
fi
