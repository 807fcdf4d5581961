#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The license line at the top of the project's own files.
#
#   scripts/spdx.sh --check   prints every file of ours that lacks the line at its top (the first
#                             line, or the second after a shebang); exits 1 if there is any
#   scripts/spdx.sh --apply   adds the line as a comment in each such file's own syntax, after a
#                             shebang where there is one; files that have it are left alone
#
# Ours are the files that git tracks, except those that excluded() names. A tracked file whose
# comment syntax the script does not know is reported by both modes (exit 1) and never changed:
# give it a syntax in comment_of() or an exclusion.
set -euo pipefail
cd "$(dirname "$0")/.."

line='SPDX-License-Identifier: BSD-2-Clause'

# Not ours or without comment syntax: the license text itself, prose (Markdown, covered by
# LICENSE), data files that allow no comment (JSON: CMake presets, machine files; the fuzzer's
# corpus) and pictures.
excluded() {
  case $1 in
    LICENSE | *.md | *.json | *.png | tests/fuzz/corpus/*) return 0 ;;
  esac
  return 1
}

# The comment that carries the line in the syntax of file $1; nothing when it is not known.
comment_of() {
  case $1 in
    *.cpp | *.h | *.c | *.h.in | *.dox) echo "// $line" ;;
    *.sh | *.cmake | *.cmake.in | CMakeLists.txt | */CMakeLists.txt | .ci/run | *.pc.in | Doxyfile.in | */Doxyfile.in | \
      *.supp | *.dict | *suppressions.txt | */windows-system-dlls.txt | .gitignore | */.gitignore | .clang-format) echo "# $line" ;;
  esac
}

# Whether file $1 has the line at its top.
has_line() {
  local first second
  { IFS= read -r first || true; IFS= read -r second || true; } <"$1"
  case $first in
    *"$line"*) return 0 ;;
    '#!'*) [[ $second == *"$line"* ]] ;;
    *) return 1 ;;
  esac
}

# Adds comment $2 to file $1: after its shebang, otherwise as its first line. sed -i keeps the
# file's mode.
add_line() {
  if [ ! -s "$1" ]; then
    printf '%s\n' "$2" >"$1"
  else
    sed -i "1{/^#!/a $2
/^#!/!i $2
}" "$1"
  fi
}

mode=${1:-}
case $mode in
  --check | --apply) ;;
  *)
    echo "usage: $0 --check | --apply" >&2
    exit 2
    ;;
esac

# Outside a work tree git would list nothing, and the check would pass.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "spdx: $PWD is not a git work tree" >&2
  exit 2
fi

lacking=0 unknown=0 added=0
while IFS= read -r -d '' file; do
  # Deleted in the work tree, or a link (its target is checked where it lies).
  if [ ! -f "$file" ] || [ -L "$file" ] || excluded "$file"; then continue; fi
  comment=$(comment_of "$file")
  if [ -z "$comment" ]; then
    echo "$file: no known comment syntax" >&2
    unknown=$((unknown + 1))
    continue
  fi
  if has_line "$file"; then continue; fi
  if [ "$mode" = --check ]; then
    echo "$file"
    lacking=$((lacking + 1))
  else
    add_line "$file" "$comment"
    added=$((added + 1))
  fi
done < <(git ls-files -z)

if [ "$mode" = --check ]; then
  if [ $lacking -gt 0 ]; then echo "spdx: $lacking files lack \"$line\" at their top" >&2; fi
  [ $lacking -eq 0 ] && [ $unknown -eq 0 ]
else
  echo "spdx: added the line to $added files" >&2
  [ $unknown -eq 0 ]
fi
