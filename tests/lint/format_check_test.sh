#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# scripts/format-check.sh on a small repository of its own with the project's .clang-format: a
# formatted file passes, a misformatted line fails naming its file, an untracked misformatted file
# is not looked at.
# Usage: format_check_test.sh <path of format-check.sh> <path of .clang-format>
set -euo pipefail
script=$(realpath "$1")
style=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cd "$work"
git init -q .
cp "$style" .clang-format
mkdir -p src
printf 'int Add(int a, int b)\n{\n    return a + b;\n}\n' > src/add.cpp
printf '#pragma once\n\nint Add(int a, int b);\n' > src/add.h
git add .clang-format src
printf 'int  untracked=1;\n' > src/untracked.cpp

bash "$script" "$work" > out.txt 2>&1 || fail "formatted files refused: $(cat out.txt)"

printf 'int  Sub(int a,int b) { return a-b; }\n' >> src/add.cpp
if bash "$script" "$work" > out.txt 2>&1; then
  fail "a misformatted line passed"
fi
grep -q 'src/add.cpp' out.txt || fail "the misformatted file is not named: $(cat out.txt)"
grep -q 'add.h' out.txt && fail "a formatted file is named: $(cat out.txt)"
echo "format-check: PASS"
