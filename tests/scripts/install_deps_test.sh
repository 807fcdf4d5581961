#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# install_deps_test.sh CASE INSTALL_DEPS: one case of the set-up profiles' checks. The install
# cases put stand-ins for dpkg-query and apt-get first on PATH: dpkg-query answers "installed" for
# the packages named in $work/installed, apt-get writes its arguments to $work/apt-get.
set -euo pipefail
case_name=$1 script=$2
work=$(mktemp -d)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Packages that building and running the probe does not need: the Windows build (mingw-w64), Wine
# and its display (Xvfb, xauth, GLX), clang, the test and benchmark libraries, Doxygen.
not_for_probe='mingw|wine|xvfb|xauth|glx|clang|gtest|gmock|benchmark|doxygen'
# What the whole test run needs beyond the probe: one package of each group.
ci_needs=(g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine wine64 xvfb xauth libglx-mesa0
  clang libgtest-dev libgmock-dev libbenchmark-dev doxygen)

list() { bash "$script" --list "$1"; }

# hold_lock FILE SECONDS: a stand-in for another package manager, holding a lock on FILE for
# SECONDS in the background ($holder is its process id). It returns once the lock is held, and
# writes "released" to the stand-in apt-get's log just before it lets go, so that the log shows
# whether apt-get ran before or after.
holder=""
hold_lock() {
  mkfifo "$work/held"
  (
    exec 9>"$1"
    flock 9
    echo held >"$work/held"
    # Stopped early (stop_holder), it takes its sleep with it.
    sleep "$2" &
    trap 'kill $!; exit 0' TERM
    wait $!
    echo released >>"$work/apt-get"
  ) </dev/null >/dev/null 2>&1 &
  holder=$!
  read -r -t 30 _ <"$work/held" || fail "the stand-in lock was not taken within 30 s"
}
stop_holder() {
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
}
trap 'stop_holder; rm -rf "$work"' EXIT

# install PROFILE...: runs an install with the stand-ins; every package counts as missing unless
# listed in $work/installed.
install_stubs() {
  cat >"$work/bin/dpkg-query" <<STUB
#!/usr/bin/env bash
grep -qx -- "\${@: -1}" "$work/installed" && printf 'install ok installed'
exit 0
STUB
  cat >"$work/bin/apt-get" <<STUB
#!/usr/bin/env bash
echo "\$*" >>"$work/apt-get"
STUB
  chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"
}
install() {
  mkdir -p "$work/bin"
  touch "$work/installed"
  install_stubs
  PATH="$work/bin:$PATH" bash "$script" "$@" >"$work/out" 2>&1 || fail "install-deps.sh $* exited $?: $(cat "$work/out")"
}

# The package names that the stand-in apt-get was asked to install, one a line, sorted.
installed_names() {
  grep '^install ' "$work/apt-get" | sed 's/.* --no-install-recommends //' | tr ' ' '\n' | sort
}

case $case_name in
  ProbeHasNoWindowsPackage)
    probe=$(list probe)
    [ -n "$probe" ] || fail "the probe profile is empty"
    if bad=$(grep -Ei -- "$not_for_probe" <<<"$probe"); then
      fail "the probe profile names packages the probe does not need: $(tr '\n' ' ' <<<"$bad")"
    fi
    for needed in cmake libgl1-mesa-dri libegl-mesa0 libpng-dev libcli11-dev; do
      grep -qx -- "$needed" <<<"$probe" || fail "the probe profile lacks $needed"
    done
    ;;
  DocsIsProbeAndDoxygen)
    # The documentation builds on a probe machine with Doxygen added, and nothing else.
    [ "$(list docs | sort)" = "$( (list probe; echo doxygen) | sort)" ] || fail "the docs profile: $(list docs | tr '\n' ' ')"
    ;;
  TestHoldsProbeAndCi)
    test_list=$(list test)
    for p in $(list probe) "${ci_needs[@]}"; do
      grep -qx -- "$p" <<<"$test_list" || fail "the test profile lacks $p"
    done
    [ -z "$(sort <<<"$test_list" | uniq -d)" ] || fail "the test profile names a package twice"
    ;;
  DefaultInstallsTest)
    # .ci/run calls install-deps.sh without a profile: it must install the whole test profile,
    # and only what is missing.
    list test | sed -n '1p;$p' >"$work/installed"
    install
    expected=$(list test | grep -vxF -f "$work/installed" | sort)
    [ "$(installed_names)" = "$expected" ] || fail "asked apt-get for: $(installed_names | tr '\n' ' ')"
    grep -q 'update' "$work/apt-get" || fail "no apt-get update before the install"
    list test >"$work/installed"
    install
    grep -q 'all [0-9]* packages of the test profile present' "$work/out" || fail "$(cat "$work/out")"
    [ "$(grep -c '^install ' "$work/apt-get")" = 1 ] || fail "apt-get was called with everything present"
    ;;
  ProbeInstallsProbe)
    install probe
    [ "$(installed_names)" = "$(list probe | sort)" ] || fail "asked apt-get for: $(installed_names | tr '\n' ' ')"
    ;;
  WaitsForLock)
    # Another program holds the package manager's lock for 5 s: the install says what it waits
    # for, and asks apt-get for nothing until the lock is free.
    touch "$work/apt-get"
    hold_lock "$work/lock-frontend" 5
    D3D9CORE_APT_LOCKS="$work/lists-lock $work/lock-frontend" install probe
    grep -q "^install-deps: waiting for $work/lock-frontend, held by process [0-9]* (.*), at most 600 s more$" "$work/out" ||
      fail "no line saying what it waits for: $(cat "$work/out")"
    [ "$(head -1 "$work/apt-get")" = released ] || fail "apt-get ran while the lock was held: $(cat "$work/apt-get")"
    [ "$(installed_names)" = "$(list probe | sort)" ] || fail "asked apt-get for: $(installed_names | tr '\n' ' ')"
    grep -q 'DPkg::Lock::Timeout=[0-9]' "$work/apt-get" || fail "apt-get is not told to wait for the lock itself"
    ;;
  GivesUpOnLock)
    # A lock held past the bound: the install fails with exit code 100, naming the lock, and
    # apt-get is never called.
    touch "$work/apt-get"
    hold_lock "$work/lock" 300
    status=0
    mkdir -p "$work/bin"
    touch "$work/installed"
    install_stubs
    PATH="$work/bin:$PATH" D3D9CORE_APT_LOCKS="$work/lock" D3D9CORE_APT_LOCK_WAIT=1 bash "$script" probe >"$work/out" 2>&1 || status=$?
    [ "$status" = 100 ] || fail "exited $status, not 100: $(cat "$work/out")"
    grep -q "$work/lock is still held by process [0-9]* (.*) after 1 s; giving up" "$work/out" || fail "$(cat "$work/out")"
    [ ! -s "$work/apt-get" ] || fail "apt-get was called while the lock was held: $(cat "$work/apt-get")"
    ;;
  BadUsage)
    for args in "--list" "--list windows" "windows" "probe test" "--list probe extra" "docs probe"; do
      status=0
      # shellcheck disable=SC2086
      bash "$script" $args >"$work/out" 2>&1 || status=$?
      [ "$status" = 2 ] || fail "install-deps.sh $args exited $status, not 2"
      grep -q usage "$work/out" || fail "install-deps.sh $args printed no usage"
    done
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "PASS: $case_name"
