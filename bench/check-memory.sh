#!/usr/bin/env bash
# Peak memory and time of kt53-check on answers of many faulty lines: the findings past the
# first 1000 are counted, not kept, so memory follows the longest line, not the faults.
#   1. 4 Mi lines "ci 0" (24 MiB), each a finding;
#   2. 2 million texts of a code page 932 answer (64 MB) read as UTF-8: every line a finding,
#      and the second pass that finds the code page reading the answer whole;
#   3. one line of 64 MiB ending in two bytes that are not UTF-8: that second pass over a
#      long line, read in pieces.
#   bench/check-memory.sh [build folder]   (default build/posix; kt53-check built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/posix}"
check="$build/app/check/kt53-check"
[[ -x "$check" ]] || cmake --build "$build" --target kt53-check -j2 >/dev/null
check=$(readlink -f "$check")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# repeat LINE COUNT FILE: LINE (CR LF added) COUNT times.
repeat() { head -n "$2" < <(yes "$1") | sed 's/$/\r/' >"$3"; }
repeat 'ci 0' $((4 << 20)) "$work/faulty.txt"
repeat 'ch 0 0 1 0 "会議室 Ａ 表示：ｶﾅ' 2000000 "$work/utf8.txt"
iconv -f UTF-8 -t CP932 "$work/utf8.txt" >"$work/cp932.txt"
rm "$work/utf8.txt"
{
  printf 'h#'
  head -c $((64 << 20)) /dev/zero | tr '\0' a
  printf '\r\nch 0 0 1 0 "\x80\xff\r\n'
} >"$work/long.txt"

for file in faulty.txt cp932.txt long.txt; do
  printf '%s: %d bytes\n' "$file" "$(stat -c %s "$work/$file")"
  # kt53-check exits 1 for the findings: that is the point here.
  (
    cd "$work"
    LC_ALL=C.UTF-8 /usr/bin/time -v "$check" "$file" >out.txt 2>time.log
  ) || true
  tail -1 "$work/out.txt" | sed 's/^/  /'
  grep -E 'not UTF-8|Maximum resident set size|Elapsed \(wall clock\)|Exit status' \
    "$work/time.log" | sed 's/^\s*/  /'
done
