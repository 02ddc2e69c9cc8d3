#!/usr/bin/env bash
# Fails when an include runs upward. Layers, bottom to top: util/ (pure helpers), platform/
# (the seam and its backends), exchange/ (the library), app/ (the program). The library's
# layers must not reach the program-only seam (clipboard, window) either.
set -uo pipefail
cd "$(dirname "$0")/.."

rank() {
  case "$1" in
    util) echo 0 ;;
    platform) echo 1 ;;
    exchange) echo 2 ;;
    app) echo 3 ;;
    *) echo -1 ;;
  esac
}
program_only='^(platform/Program\.h|platform/HeadlessWindow\.h)$'

bad=0
while IFS= read -r file; do
  from=${file%%/*}
  from_rank=$(rank "$from")
  while IFS=: read -r line target; do
    to_rank=$(rank "${target%%/*}")
    if ((to_rank > from_rank)); then
      echo "$file:$line: includes \"$target\", a layer above $from/"
      bad=1
    elif [[ $from == util || $from == exchange ]] && [[ $target =~ $program_only ]]; then
      echo "$file:$line: includes \"$target\", which only the program may use"
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files -co --exclude-standard -- 'util/*' 'platform/*' 'exchange/*' 'app/*' |
  grep -E '\.(h|cpp)$')

if ((bad)); then
  echo "layers: an include runs upward"
  exit 1
fi
echo "layers: every include runs downward"
