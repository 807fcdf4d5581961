#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs the Debian packages of one set-up profile. Safe to run again: packages that are
# already installed are skipped.
#
#   scripts/install-deps.sh [probe|test]   installs the profile (default: test)
#   scripts/install-deps.sh --list PROFILE prints the profile's packages, one a line, and installs
#                                          nothing
#
# probe: what building d3d9probe and running it on the simulated machine needs (the compiler,
#        CMake, the libraries, Mesa's EGL and llvmpipe).
# test:  everything the whole test run needs (scripts/test.sh, CI): the probe's packages, the test
#        and benchmark libraries, clang, Doxygen, and mingw-w64, Wine and Xvfb for the Windows build
#        and its tests.
set -euo pipefail

usage() {
  echo "usage: $0 [probe|test] | --list probe|test" >&2
  exit 2
}

probe_packages=(
  build-essential cmake ninja-build pkg-config lld
  libboost-dev libboost-thread-dev libboost-system-dev
  libgoogle-glog-dev libglew-dev libavutil-dev
  libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  libyuv-dev nlohmann-json3-dev libcli11-dev libpng-dev
)
test_packages=(
  "${probe_packages[@]}"
  libboost-stacktrace-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang doxygen
  # The Windows build and its tests on Wine (scripts/windows-deps.sh, scripts/wine-tests.sh).
  g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine wine64 xvfb xauth libglx-mesa0
)

# profile_packages NAME: sets `packages` to the profile's list.
profile_packages() {
  case $1 in
    probe) packages=("${probe_packages[@]}") ;;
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

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
