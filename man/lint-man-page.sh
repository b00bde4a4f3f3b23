#!/bin/bash
# Lints a manual page the way man(1) renders it: preconv for the UTF-8 text,
# the man macros, every warning on. Any diagnostic fails the check.
# Exits 77 (reported as skipped by CTest) when groff is not installed.
set -u

page=${1:?usage: lint-man-page.sh PAGE}

if ! command -v groff >/dev/null 2>&1; then
  echo "groff not found: manual page lint skipped"
  exit 77
fi
if [[ ! -r $page ]]; then
  echo "cannot read $page"
  exit 1
fi

failed=0

# The page holds Japanese text, which only a UTF-8 device has glyphs for;
# -k runs preconv as man(1) does.
diagnostics=$(groff -k -man -ww -z -Tutf8 "$page" 2>&1)
if [[ -n $diagnostics ]]; then
  echo "groff -k -man -ww -z -Tutf8 $page:"
  echo "$diagnostics"
  failed=1
fi

# Render the page for a terminal and check that it came out whole.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
rendered=$(groff -k -man -ww -Tutf8 -P-cbou "$page" 2>"$errors")
if [[ -s $errors ]]; then
  echo "groff -k -man -ww -Tutf8 $page:"
  cat "$errors"
  failed=1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" DIAGNOSTICS \
               EXAMPLES NOTES "SEE ALSO"; do
  if ! grep -qx "$section" <<<"$rendered"; then
    echo "rendered page lacks the section $section"
    failed=1
  fi
done

exit $failed
