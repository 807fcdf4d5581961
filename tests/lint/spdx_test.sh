#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# scripts/spdx.sh on a small repository of its own: which files --check lists, what --apply
# writes into each kind of file (its comment syntax, after a shebang, modes kept), that a second
# --apply changes nothing, and that a file of unknown syntax fails both modes untouched.
# Usage: spdx_test.sh <path of spdx.sh>
set -euo pipefail
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

line='SPDX-License-Identifier: BSD-2-Clause'
cd "$work"
git init -q .
mkdir -p scripts src cmake .ci data
cp "$script" scripts/spdx.sh

# path | content (printf format) | expected content after --apply ("=" for unchanged)
cases=(
  "src/a.cpp|int a;\n|// $line\nint a;\n"
  "src/b.h|#pragma once\n|// $line\n#pragma once\n"
  "src/empty.h||// $line\n"
  "src/Version.h.in|#define V \"@V@\"\n|// $line\n#define V \"@V@\"\n"
  "src/has.h|// $line\n#pragma once\n|="
  "CMakeLists.txt|project(x)\n|# $line\nproject(x)\n"
  "cmake/x.cmake|set(a 1)\n|# $line\nset(a 1)\n"
  "scripts/run.sh|#!/usr/bin/env bash\necho hi\n|#!/usr/bin/env bash\n# $line\necho hi\n"
  "scripts/has.sh|#!/bin/sh\n# $line\n|="
  "scripts/noshebang.sh|echo hi\n|# $line\necho hi\n"
  ".ci/run|#!/usr/bin/env bash\nexit 0\n|#!/usr/bin/env bash\n# $line\nexit 0\n"
  "src/x.supp|leak:x.so\n|# $line\nleak:x.so\n"
  "data/machine.json|{}\n|="
  "README.md|# Title\n|="
  "LICENSE|BSD\n|="
)
expected_listed=()
for c in "${cases[@]}"; do
  IFS='|' read -r path content expected <<<"$c"
  printf "$content" >"$path"
  if [ "$expected" != "=" ]; then expected_listed+=("$path"); fi
done
chmod 755 scripts/run.sh .ci/run
printf 'int untracked;\n' >src/untracked.cpp
git add -A -- . ':!src/untracked.cpp'

# --check lists exactly the files without the line, and exits 1.
status=0
listed=$(bash scripts/spdx.sh --check 2>/dev/null) || status=$?
[ "$status" = 1 ] || fail "--check exited $status, not 1, with files lacking the line"
diff <(printf '%s\n' "${expected_listed[@]}" | sort) <(sort <<<"$listed") || fail "--check listed other files"

# --apply writes the line in each file's syntax and leaves the others alone.
bash scripts/spdx.sh --apply 2>/dev/null || fail "--apply failed"
for c in "${cases[@]}"; do
  IFS='|' read -r path content expected <<<"$c"
  if [ "$expected" = "=" ]; then expected=$content; fi
  cmp -s "$path" <(printf "$expected") || fail "$path after --apply: $(cat "$path")"
done
[ "$(cat src/untracked.cpp)" = "int untracked;" ] || fail "--apply changed an untracked file"
[ -x scripts/run.sh ] && [ -x .ci/run ] || fail "--apply lost a file's mode"

# Applied once, the tree passes, and a second --apply changes nothing.
bash scripts/spdx.sh --check >/dev/null 2>&1 || fail "--check fails after --apply"
before=$(git ls-files -z | xargs -0 sha1sum)
bash scripts/spdx.sh --apply 2>/dev/null
[ "$(git ls-files -z | xargs -0 sha1sum)" = "$before" ] || fail "a second --apply changed files"

# A file whose syntax is unknown fails both modes and is left alone.
printf 'data\n' >src/odd.xyz
git add src/odd.xyz
status=0
bash scripts/spdx.sh --check >/dev/null 2>"$work/err" || status=$?
[ "$status" = 1 ] && grep -q '^src/odd.xyz: no known comment syntax$' "$work/err" || fail "--check passed a file of unknown syntax"
status=0
bash scripts/spdx.sh --apply 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "--apply exited $status with a file of unknown syntax"
[ "$(cat src/odd.xyz)" = data ] || fail "--apply changed a file of unknown syntax"

status=0
bash scripts/spdx.sh 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "no mode exited $status, not 2"
echo "spdx_test: PASS"
