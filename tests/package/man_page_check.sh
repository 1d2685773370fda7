#!/usr/bin/env bash
# The manual page formats without a single warning under groff's man macros
# with every warning turned on, and, given the README, its recipe lines are
# the README's. Exit 77 (skipped) when groff is missing.
#   bash tests/package/man_page_check.sh man/folvane.1 [README.md]
set -euo pipefail
page=$1
if ! command -v groff >/dev/null; then
  echo "groff is not installed (Debian package groff): skipped"
  exit 77
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about $page:"
  echo "$warnings"
  exit 1
fi
# The sections an operator looks for.
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  if ! grep -q "^\.SH \"\?$section\"\?\$" "$page"; then
    echo "$page has no section $section"
    exit 1
  fi
done
# The recipes (the example lines that map a drive or run from cron) are
# the README's own lines, as an operator pastes them.
readme=${2:-}
if [ -n "$readme" ]; then
  recipes=$(awk '/^\.EX/ { in_example = 1; next } /^\.EE/ { in_example = 0 }
    in_example && /^(FOLVANE_DRIVE_|folvane \/I \/mnt|30 5 )/' "$page" |
    sed -e 's/\\e/\\/g' -e "s/\\\\(aq/'/g")
  if [ -z "$recipes" ]; then
    echo "$page has no recipe lines"
    exit 1
  fi
  while IFS= read -r line; do
    if ! grep -qxF -- "$line" "$readme"; then
      echo "the README has no line: $line"
      exit 1
    fi
  done <<<"$recipes"
fi
echo "$page: no warnings"
