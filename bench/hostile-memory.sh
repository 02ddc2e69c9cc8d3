#!/usr/bin/env bash
# Peak memory of reading a small hostile exchange file: one font line with a very long name,
# then many texts that all take that font. Memory must follow the file's size, not the
# name's length times the number of texts.
#   bench/hostile-memory.sh [build folder]   (default build/bench, built if missing)
# FONT_LENGTH and TEXTS change the file (100000 and 20000: about 380 KB).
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

printf 'file: %d bytes (font name of %d characters, %d texts)\n' \
  "$(stat -c %s "$file")" "$font_length" "$texts"
/usr/bin/time -v "$driver" read "$file" 2>"$work/time.log"
grep -E 'Maximum resident set size|Elapsed \(wall clock\)' "$work/time.log" | sed 's/^\s*//'
