#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds the machine-file fuzzer with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (build/fuzz) and runs it for FUZZ_SECONDS (default 60) on a copy of
# the corpus kept in tests/fuzz/corpus, seeded with the example machines (platform/machines). A
# crash, a leak, a sanitizer report, an input that runs longer than 10 s, or a refusal unfit for
# a terminal fails the run; the input is left in build/fuzz/findings.
#   scripts/fuzz.sh            (JOBS sets the parallel build jobs)
#   scripts/fuzz.sh --merge    (adds what a run found to tests/fuzz/corpus, keeping it minimal)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-4}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DD3D9CORE_SANITIZE=address,undefined -DD3D9CORE_FUZZ=ON \
  -DD3D9CORE_BUILD_BENCH=OFF -DD3D9CORE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target machine_file_fuzzer
fuzzer="$build/bin/machine_file_fuzzer"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
options=(-timeout=10 -rss_limit_mb=2048 -max_len=8192 -dict=tests/fuzz/machine.dict)

if [ "${1:-}" = --merge ]; then
  found=$(mktemp -d) kept=$(mktemp -d)
  trap 'rm -rf "$found" "$kept"' EXIT
  "$fuzzer" "${options[@]}" -max_total_time="$seconds" "$found" tests/fuzz/corpus platform/machines
  # The fewest inputs that reach every edge the old corpus and the run reached.
  "$fuzzer" "${options[@]}" -use_counters=0 -set_cover_merge=1 "$kept" tests/fuzz/corpus "$found"
  rm -f tests/fuzz/corpus/*
  cp "$kept"/* tests/fuzz/corpus/
  exit 0
fi

# The kept corpus is read, never written: new inputs go to a folder of this run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"
"$fuzzer" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/findings/" "$work" tests/fuzz/corpus platform/machines
