#!/usr/bin/env bash
# Fails when an include runs upward. Layers, bottom to top: util/ (pure helpers), platform/
# (the seam and its backends), exchange/ (the library), app/ (the program). The library's
# layers must not reach the program-only seam (clipboard, window) either. Both include forms
# count, and a relative include is judged by the file it names. Usage: check-layers.sh [ROOT]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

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
    # "../x.h", "./x.h" and a name beside the including file are relative to its folder.
    if [[ $target == ./* || $target == ../* || -e "$(dirname "$file")/$target" ]]; then
      target=$(realpath -m --relative-to=. "$(dirname "$file")/$target")
    fi
    to_rank=$(rank "${target%%/*}")
    if ((to_rank > from_rank)); then
      echo "$file:$line: includes \"$target\", a layer above $from/"
      bad=1
    elif [[ $from == util || $from == exchange ]] && [[ $target =~ $program_only ]]; then
      echo "$file:$line: includes \"$target\", which only the program may use"
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" |
    sed -n 's/^\([0-9]*\):[^"<]*["<]\([^">]*\)[">].*/\1:\2/p')
done < <(find util platform exchange app -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if ((bad)); then
  echo "layers: an include runs upward"
  exit 1
fi
echo "layers: every include runs downward"
