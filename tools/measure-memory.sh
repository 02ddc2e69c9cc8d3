#!/usr/bin/env bash
# Peak memory of the tool against hostile inputs, measured by /usr/bin/time -v:
#   1. a clipboard owner whose INCR answer never ends (the paste stops at its limits);
#   2. a host file of 4 GiB of zero bytes without a mark (the text ends at its first byte);
#   3. a 39 MB host file of short texts with the UTF-8 mark: the answer needs only the mark;
# and of kt53-dump on an 8 MiB host file, as text and as JSON, beside the read alone (its
# output to /dev/full, where the first write fails). Skipped when kt53-dump is not built.
# Usage: measure-memory.sh [BUILD_DIR]  (default build/posix; needs kt53 and
# tests/kt53_hostile_owner built there, Xvfb and the package "time").
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(readlink -f "${1:-build/posix}")
work=$(mktemp -d)
xvfb_pid=
owner_pid=
cleanup() {
  [ -n "$owner_pid" ] && kill "$owner_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# measure NAME: runs ./kt53 in $dir under /usr/bin/time and prints its peak and wall time.
measure() {
  (cd "$dir" && /usr/bin/time -v ./kt53) 2>"$work/time.txt" >/dev/null || true
  local rss elapsed
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  printf '%-55s peak %7d KiB  wall %s\n' "$1" "$rss" "$elapsed"
}

# measure_dump NAME OUTPUT ARGS...: kt53-dump under /usr/bin/time, its output to OUTPUT.
measure_dump() {
  local name=$1 output=$2
  shift 2
  (/usr/bin/time -v "$build/app/dump/kt53-dump" "$@" >"$output") 2>"$work/time.txt" || true
  local rss elapsed
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  printf '%-55s peak %7d KiB  wall %s\n' "$name" "$rss" "$elapsed"
}

if [ -x "$build/app/dump/kt53-dump" ]; then
  big="$work/big.txt"
  {
    printf '\xEF\xBB\xBF'
    body=$(tail -c +4 examples/testdata/tools_in.txt)
    for _ in $(seq $(((8 << 20) / ${#body}))); do printf '%s\n' "$body"; done
  } >"$big"
  mib=$(($(stat -c %s "$big") >> 20))
  measure_dump "kt53-dump, $mib MiB host file: the read alone" /dev/full "$big"
  measure_dump "kt53-dump, $mib MiB host file, text" /dev/null "$big"
  measure_dump "kt53-dump, $mib MiB host file, JSON" /dev/null --json "$big"
fi

dir="$work/zeros"
mkdir -p "$dir"
cp "$build/kt53" "$dir/"
truncate -s 4G "$dir/JWC_TEMP.TXT"
DISPLAY= measure "4 GiB host file of zero bytes, no mark"

dir="$work/texts"
mkdir -p "$dir"
cp "$build/kt53" "$dir/"
{
  printf '\xef\xbb\xbf'
  head -n 2785714 < <(yes 'ch 0 0 1 0 ab')
} >"$dir/JWC_TEMP.TXT"
DISPLAY= measure "39 MB host file of short texts, UTF-8 mark"
# The no-data comment in UTF-8 with its mark, as the host's file was.
head -c 5 "$dir/JWC_TEMP.TXT" | od -An -tx1 | grep -q 'ef bb bf 68 23' &&
  echo "answer: the no-data comment, UTF-8 with its mark"

fifo="$work/displayfd"
mkfifo "$fifo"
Xvfb -displayfd 3 -nolisten tcp -screen 0 64x64x24 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$fifo"
export DISPLAY=":$number"
"$build/tests/kt53_hostile_owner" endless >"$work/owner.txt" &
owner_pid=$!
for _ in $(seq 50); do
  grep -q ready "$work/owner.txt" 2>/dev/null && break
  sleep 0.1
done
dir="$work/endless"
mkdir -p "$dir"
cp "$build/kt53" "$dir/"
printf '\xef\xbb\xbfhq\r\n' >"$dir/JWC_TEMP.TXT"
measure "clipboard owner with an INCR answer without end"
# The paste failed as "no text": the answer is the no-data comment, whole.
grep -q 'h#' "$dir/JWC_TEMP.TXT" && echo "answer: the no-data comment"
