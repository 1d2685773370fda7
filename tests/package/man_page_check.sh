#!/usr/bin/env bash
# The manual page formats without a single warning under groff's man macros
# with every warning turned on. Exit 77 (skipped) when groff is missing.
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
echo "$page: no warnings"
