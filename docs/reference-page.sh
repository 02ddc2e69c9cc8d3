#!/bin/sh
# Doxygen's filter for docs/reference.md: puts the list of installed headers, read from
# include/kt53/ with the first sentence of each one's opening comment, in place of the
# marker line, so the list never falls behind the folder. Run from the repository's root.
headers() {
  find include/kt53 -name '*.h' | LC_ALL=C sort | while read -r header; do
    awk -v name="${header#include/kt53/}" '
      /^\/\/ ?/ { sub(/^\/\/ ?/, ""); text = text (text == "" ? "" : " ") $0; next }
      { exit }
      END {
        if (match(text, /\.( |$)/)) text = substr(text, 1, RSTART)
        printf "- `%s`: %s\n", name, text
      }' "$header"
  done
}
while IFS= read -r line; do
  if [ "$line" = "<!-- installed headers -->" ]; then headers; else printf '%s\n' "$line"; fi
done <"$1"
