#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# docs_figures_test.sh ROOT: the user documentation's figures and links.
# - README.md fits a first read (at most 300 lines) and copies no figure (no time, size, or count
#   of tests or packages): those live on the topic pages, where they can name their source.
# - On the topic pages (docs/*.md, platform/README.md) every section that gives a figure names
#   the commit it was measured for ("measured for commit `abc1234`"), and that commit exists.
# - Every relative link of these pages leads to a file that exists, and its #anchor, if any, to a
#   heading of that file.
set -euo pipefail
root=$1
cd "$root"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
pages=(README.md docs/*.md platform/README.md)
# A figure: a number with a unit of time or size, or a count of tests or packages.
figure='[0-9][0-9,.]* ?(ns|us|ms|s|seconds|minutes|KiB|MiB|GiB|KB|MB|GB|bytes|tests|packages)([^a-zA-Z0-9]|$)'

lines=$(wc -l <README.md)
[ "$lines" -le 300 ] || fail "README.md has $lines lines (at most 300)"
if hits=$(grep -nE -- "$figure" README.md); then
  fail "README.md copies figures (they belong on a topic page, with their command and commit):"$'\n'"$hits"
fi

# The commits of the history, when there is one.
have_git=0
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then have_git=1; fi
for page in docs/*.md platform/README.md; do
  # Sections: from a heading to the next. A section with a figure outside code blocks must name
  # a commit.
  awk -v page="$page" -v figure="$figure" '
    function flush() {
      if (has_figure && !has_commit) printf "%s:%d: section \"%s\" gives figures without \"measured for commit\"\n", page, first, title
    }
    /^```/ { code = !code; next }
    code { next }
    /^#+ / { flush(); title = $0; has_figure = 0; has_commit = 0; first = 0; next }
    { # Limits and settings are not measurements: "at most 600 s", "held for 5 s", "default 600";
      # nor are the program texts quoted in code spans.
      line = $0
      gsub(/`[^`]*`/, "", line)
      gsub(/(at most|at least|held for|bounded to|within|under|limit|timeout|default|every|up to|more than|longer than|larger than) [0-9][0-9,.]* ?[a-zA-Z]*/, "", line)
      if (line ~ figure) { has_figure = 1; if (!first) first = NR }
      if ($0 ~ /measured for commit `[0-9a-f]+`/ || $0 ~ /measured for( commit)?$/) has_commit = 1 }
    END { flush() }' "$page" | while IFS= read -r line; do echo "FAIL: $line"; done | grep . && status=1
  if [ "$have_git" = 1 ]; then
    for commit in $(tr '\n' ' ' <"$page" | grep -oE 'commit `[0-9a-f]{7,40}`' | grep -oE '[0-9a-f]{7,40}' | sort -u); do
      git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null || fail "$page names commit $commit, which the history does not hold"
    done
  fi
done

# GitHub's anchor of a heading: lower case, punctuation but - and _ dropped, spaces to -.
anchors_of() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  for link in $(grep -oE '\]\([^)#][^)]*\)' "$page" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:'); do
    file=${link%%#*} anchor=""
    [ "$file" != "$link" ] && anchor=${link#*#}
    if [ ! -e "$dir/$file" ]; then
      fail "$page links to $link: no file $dir/$file"
    elif [ -n "$anchor" ] && ! anchors_of "$dir/$file" | grep -qxF -- "$anchor"; then
      fail "$page links to $link: $file has no heading with the anchor #$anchor"
    fi
  done
done
[ "$status" = 0 ] && echo "PASS: README.md ($lines lines) and ${#pages[@]} pages: figures with their commits, links that lead somewhere"
exit $status
