#!/usr/bin/env bash
# Fails when an include runs upward. Layers, bottom to top: util/ (pure helpers), geometry/
# (points, curves and what tools do with them), platform/ (the seam and its backends),
# exchange/ (the library), app/ (the program). A layer's files
# live in include/kt53/<layer>/ when installed and in src/<layer>/ otherwise; both are
# included as "<layer>/Name.h". The library's layers must not reach the program-only seam
# (clipboard, window), and an installed header must include installed headers only. Both
# include forms count, and a relative include is judged by the file it names. A program's
# folder in app/ (one holding a main.cpp) is private to it: nothing else includes from it, and
# what programs share lives in a folder of its own (app/svg/).
# Usage: check-layers.sh [ROOT]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

rank() {
  case "$1" in
    util) echo 0 ;;
    geometry) echo 1 ;;
    platform) echo 2 ;;
    exchange) echo 3 ;;
    app) echo 4 ;;
    *) echo -1 ;;
  esac
}
# The include path of a file in the tree: its path without the tree it lives in.
logical() {
  local p=$1
  p=${p#include/kt53/}
  echo "${p#src/}"
}
program_only='^(platform/Program\.h|platform/HeadlessWindow\.h)$'
# The program folder of an app/ path ("app/dump/Dump.h" -> dump), empty for any other.
program_of() {
  local rest=${1#app/}
  [[ $1 == app/*/* && -e app/${rest%%/*}/main.cpp ]] && echo "${rest%%/*}"
}

bad=0
while IFS= read -r file; do
  name=$(logical "$file")
  from=${name%%/*}
  from_rank=$(rank "$from")
  while IFS=: read -r line target; do
    # "../x.h", "./x.h" and a name beside the including file are relative to its folder.
    if [[ $target == ./* || $target == ../* || -e "$(dirname "$file")/$target" ]]; then
      target=$(logical "$(realpath -m --relative-to=. "$(dirname "$file")/$target")")
    fi
    to_rank=$(rank "${target%%/*}")
    if ((to_rank > from_rank)); then
      echo "$file:$line: includes \"$target\", a layer above $from/"
      bad=1
    elif [[ $from == util || $from == geometry || $from == exchange ]] && [[ $target =~ $program_only ]]; then
      echo "$file:$line: includes \"$target\", which only the program may use"
      bad=1
    elif [[ -n $(program_of "$target") && $(program_of "$target") != $(program_of "$file") ]]; then
      echo "$file:$line: includes \"$target\", a private header of another program"
      bad=1
    elif [[ $file == include/kt53/* ]] && ((to_rank >= 0)) && [[ ! -e include/kt53/$target ]]; then
      echo "$file:$line: includes \"$target\", which is not installed"
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" |
    sed -n 's/^\([0-9]*\):[^"<]*["<]\([^">]*\)[">].*/\1:\2/p')
done < <(find include/kt53 src app -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if ((bad)); then
  echo "layers: an include runs upward"
  exit 1
fi
echo "layers: every include runs downward"
