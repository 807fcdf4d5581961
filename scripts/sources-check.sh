#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Every C and C++ source that git tracks is named in the source list of a CMakeLists.txt, of its
# own folder or of one above it, or by its path from the top (${PROJECT_SOURCE_DIR}/...) in any
# (the project lists its sources by name, never by a pattern): prints
# each source that no list names and exits 1 if there is any, so that a file added without its
# list entry, which would silently not be built, is caught.
#   scripts/sources-check.sh [repository]   (the repository of this script by default)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
missing=0
mapfile -t lists < <(git ls-files -- 'CMakeLists.txt' '*/CMakeLists.txt')
while IFS= read -r file; do
  folder=$(dirname "$file")
  relative=$(basename "$file")
  found=0
  if grep -qF "\${PROJECT_SOURCE_DIR}/$file" "${lists[@]}"; then
    found=1
  fi
  while [ $found -eq 0 ]; do
    if [ -f "$folder/CMakeLists.txt" ] && grep -qE "(^|[[:space:]/(])${relative//./\\.}([[:space:])]|$)" "$folder/CMakeLists.txt"; then
      found=1
      break
    fi
    [ "$folder" = "." ] && break
    relative="$(basename "$folder")/$relative"
    folder=$(dirname "$folder")
  done
  if [ $found -eq 0 ]; then
    echo "$file is in no CMakeLists.txt's source list"
    missing=1
  fi
done < <(git ls-files -- '*.cpp' '*.c')
exit $missing
