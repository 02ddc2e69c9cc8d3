#!/usr/bin/env bash
# Peak memory of reading hostile exchange files:
#   1. one font line with a very long name, then many texts that all take that font: memory
#      must follow the file's size, not the name's length times the number of texts;
#   2. 30 MB of lines that only begin like a text ("cs") and of lines no keyword begins
#      ("xx"): neither may reserve room for entities it cannot hold;
#   3. 40 MB of short texts, of short texts of the dimension's keyword, and of dimensions:
#      each reserves for its own kind alone.
# Peak resident memory (/usr/bin/time -v) and peak address space (what the reader reserved,
# touched or not: committed memory on Windows).
#   bench/hostile-memory.sh [build folder]   (default build/bench, built if missing)
# FONT_LENGTH and TEXTS change the first file (100000 and 20000: about 380 KB); SCALE scales
# the others (default 1: 30 and 40 MB).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/bench}"
font_length="${FONT_LENGTH:-100000}"
texts="${TEXTS:-20000}"
driver="$build/bench/kt53_bench_driver"

if [[ ! -x "$driver" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKT53_BUILD_BENCH=ON \
    -DKT53_BUILD_TESTS=OFF -DKT53_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build" --target kt53_bench_driver -j2 >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/long-font.txt"
{
  printf 'cn$'
  head -c "$font_length" /dev/zero | tr '\0' 'F'
  printf '\r\n'
  for ((i = 0; i < texts; ++i)); do printf 'ch 0 0 1 0 "t\r\n'; done
} >"$file"

# measure FILE DESCRIPTION: the read's peak resident memory, address space and wall time.
measure() {
  printf '%s: %d bytes\n' "$2" "$(stat -c %s "$1")"
  /usr/bin/time -v "$driver" read "$1" 2>"$work/time.log" | sed -n 's/^peak address space: */  peak address space: /p'
  grep -E 'Maximum resident set size|Elapsed \(wall clock\)' "$work/time.log" | sed 's/^\s*/  /'
  rm -f "$1"
}
measure "$file" "font name of $font_length characters, $texts texts"

# repeat LINE BYTES FILE: LINE (with its break) repeated up to BYTES bytes.
repeat() {
  local n=$(($2 / ${#1}))
  head -n "$n" < <(yes "${1%$'\n'}") >"$3"
}
scale="${SCALE:-1}"
repeat $'cs\n' $((30000000 * scale)) "$work/cs.txt"
measure "$work/cs.txt" "\"cs\" lines, no entity"
repeat $'xx\n' $((30000000 * scale)) "$work/xx.txt"
measure "$work/xx.txt" "\"xx\" lines, no entity"
repeat $'ch 0 0 1 0 ab\n' $((40000000 * scale)) "$work/texts.txt"
measure "$work/texts.txt" "short texts"
repeat $'cs 0 0 1 0 ab\n' $((40000000 * scale)) "$work/cs-texts.txt"
measure "$work/cs-texts.txt" "short texts of the dimension's keyword"
head -n $((3 * 40000000 * scale / 30)) < <(yes $'msg\n0 0 10 0\ncs 5 1 1 0 10') >"$work/dims.txt"
measure "$work/dims.txt" "dimensions"
