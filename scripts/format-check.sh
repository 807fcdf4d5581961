#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks the project's C++ files against .clang-format without changing them: prints each line
# that clang-format would change and exits 1 if there is any.
#   scripts/format-check.sh [repository]   (the repository of this script by default)
# The files are those that git tracks with the endings .cpp, .h and .c. CLANG_FORMAT names the
# program (clang-format by default).
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
if [ ${#files[@]} -eq 0 ]; then
  echo "format-check: no C++ files tracked" >&2
  exit 1
fi
"$clang_format" --dry-run --Werror "${files[@]}"
