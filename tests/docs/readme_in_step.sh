#!/usr/bin/env bash
# Checks that the Japanese README keeps in step with the English one:
#
#   readme_in_step.sh README.md README.ja.md
#
# The headings differ in language, so the two files must have the same headings by level, in the
# same order. Every code block must be the same, apart from a comment after " # " at a line's end,
# which may be translated. Every table must have as many rows as its English counterpart, and each
# row the same code in its first cell (a message, an option), or the same number (an exit status). Prints what differs and exits 1; exits 0 when the two are in step.
set -u

english=${1:?usage: readme_in_step.sh README.md README.ja.md}
japanese=${2:?usage: readme_in_step.sh README.md README.ja.md}
for file in "$english" "$japanese"; do
  [[ -r $file ]] || { echo "cannot read $file"; exit 1; }
done

# Each heading outside code blocks, as its level and its text.
headings() {
  awk '/^```/ { inside = !inside; next }
       !inside && /^#+ / { level = $1; sub(/^#+ /, ""); print level " " $0 }' "$1"
}

# Every code block, opened by its fence line, without trailing comments.
blocks() {
  awk '/^```/ { if (!inside) print; inside = !inside; next }
       inside { sub(/[ \t]+#[ \t].*$/, ""); print }' "$1"
}

# One line per table row: the code spans of its first cell, or the cell where it is a number,
# "(text)" otherwise; and a line before each table.
tables() {
  awk '/^```/ { inside = !inside; next }
       inside { next }
       /^\|/ { if (!row) print "-- table"; row = 1
               if ($0 ~ /^\|[-| ]*$/) next
               cell = $0; sub(/^\| */, "", cell); sub(/ *\|.*$/, "", cell)
               if (cell ~ /^[0-9]+$/) { print cell; next }
               code = ""
               while (match(cell, /`[^`]*`/)) {
                 code = code (code == "" ? "" : " ") substr(cell, RSTART, RLENGTH)
                 cell = substr(cell, RSTART + RLENGTH)
               }
               print (code == "" ? "(text)" : code); next }
       { row = 0 }' "$1"
}

status=0

if ! diff -q <(headings "$english" | cut -d' ' -f1) <(headings "$japanese" | cut -d' ' -f1) >/dev/null; then
  echo "$japanese does not have the headings of $english, level by level in order:"
  paste -d'\t' <(headings "$english") <(headings "$japanese") | awk -F'\t' '{
    split($1, a, " "); split($2, b, " "); mark = (a[1] == b[1]) ? "  " : "!="
    printf "%s %-40s %s\n", mark, $1, $2 }'
  status=1
fi

if ! diff -u --label "$english" --label "$japanese" <(blocks "$english") <(blocks "$japanese"); then
  echo "the code blocks differ (above)"
  status=1
fi

if ! diff -u --label "$english" --label "$japanese" <(tables "$english") <(tables "$japanese"); then
  echo "the tables differ (above): a row missing, or its message, option or status changed"
  status=1
fi

exit $status
