#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the Debian packages of one set-up profile. Safe to run again: packages that are
# already installed are skipped.
#
#   scripts/install-deps.sh [probe|docs|test]
#                                          installs the profile (default: test)
#   scripts/install-deps.sh --list PROFILE prints the profile's packages, one a line, and installs
#                                          nothing
#
# While another program holds the package manager's locks (an automatic upgrade, another apt-get),
# it waits for them, saying which lock and which process it waits for, at most
# D3D9CORE_APT_LOCK_WAIT seconds (default 600); then it gives up with exit code 100, as apt-get
# does. D3D9CORE_APT_LOCKS names other lock files (the test's stand-ins).
#
# probe: what building d3d9probe and running it on the simulated machine needs (the compiler,
#        CMake, the libraries, Mesa's EGL and llvmpipe).
# docs:  the probe's packages and Doxygen, for the API documentation (scripts/docs.sh).
# test:  everything the whole test run needs (scripts/test.sh, CI): the probe's packages, the test
#        and benchmark libraries, clang with its fuzzer runtime, clang-format, Doxygen, and
#        mingw-w64, Wine and Xvfb for the Windows build and its tests.
set -euo pipefail

usage() {
  echo "usage: $0 [probe|docs|test] | --list probe|docs|test" >&2
  exit 2
}

probe_packages=(
  build-essential cmake ninja-build pkg-config lld
  libboost-dev libboost-thread-dev libboost-system-dev
  libgoogle-glog-dev libglew-dev libavutil-dev
  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  libyuv-dev nlohmann-json3-dev libcli11-dev libpng-dev
)
docs_packages=("${probe_packages[@]}" doxygen)
test_packages=(
  "${probe_packages[@]}"
  libboost-stacktrace-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang doxygen
  # The fuzzer's runtime (only recommended by clang) and the format check of the lint label.
  libclang-rt-14-dev clang-format
  # The Windows build and its tests on Wine (scripts/windows-deps.sh, scripts/wine-tests.sh).
  g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine wine64 xvfb xauth libglx-mesa0
)

# profile_packages NAME: sets `packages` to the profile's list.
profile_packages() {
  case $1 in
    probe) packages=("${probe_packages[@]}") ;;
    docs) packages=("${docs_packages[@]}") ;;
    test) packages=("${test_packages[@]}") ;;
    *) usage ;;
  esac
}

if [ "${1:-}" = --list ]; then
  [ $# -eq 2 ] || usage
  profile_packages "$2"
  printf '%s\n' "${packages[@]}"
  exit 0
fi
[ $# -le 1 ] || usage
profile=${1:-test}
profile_packages "$profile"

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages of the $profile profile present"
  exit 0
fi

# The locks that dpkg and apt-get take (fcntl locks; flock ones are seen as well).
read -r -a locks <<<"${D3D9CORE_APT_LOCKS:-/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock}"
lock_wait=${D3D9CORE_APT_LOCK_WAIT:-600}
[[ $lock_wait =~ ^[0-9]+$ ]] || { echo "install-deps: D3D9CORE_APT_LOCK_WAIT=$lock_wait is not a number of seconds" >&2; exit 2; }

# lock_holder FILE: prints the process id that holds a lock on FILE, nothing when it is free. It
# reads /proc/locks (no root needed), whose entries name a file by device and inode.
lock_holder() {
  local device inode id
  read -r device inode < <(stat -L -c '%d %i' "$1" 2>/dev/null) || return 0
  # The kernel's split of a device number into major and minor.
  id=$(printf '%02x:%02x:%s' $(((device >> 8) & 0xfff | (device >> 32) & ~0xfff)) \
    $((device & 0xff | (device >> 12) & ~0xff)) "$inode")
  awk -v id="$id" '$2 != "->" { for (i = 1; i <= NF; i++) if ($i == id) { print $5; exit } }' /proc/locks 2>/dev/null
}

# wait_for_locks: returns when no lock is held, after at most $lock_wait seconds in all; prints
# one line for each lock and holder it waits for.
waited=0
wait_for_locks() {
  local lock pid said="" name
  while :; do
    pid=""
    for lock in "${locks[@]}"; do
      pid=$(lock_holder "$lock")
      [ -n "$pid" ] && break
    done
    [ -z "$pid" ] && return 0
    if [ "$said" != "$lock $pid" ]; then
      name=$(cat "/proc/$pid/comm" 2>/dev/null || echo unknown)
      echo "install-deps: waiting for $lock, held by process $pid ($name), at most $((lock_wait - waited)) s more"
      said="$lock $pid"
    fi
    if [ "$waited" -ge "$lock_wait" ]; then
      echo "install-deps: $lock is still held by process $pid ($name) after $lock_wait s; giving up (D3D9CORE_APT_LOCK_WAIT sets the wait)" >&2
      exit 100
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "install-deps: installing ${missing[*]}"
# apt-get waits for the dpkg lock itself for the time left too, should a program take it between
# the check and apt-get's start.
wait_for_locks
"${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=$((lock_wait - waited))
wait_for_locks
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=$((lock_wait - waited)) --no-install-recommends "${missing[@]}"
