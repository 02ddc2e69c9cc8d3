#!/usr/bin/env bash
# Peak memory of kt53-dump --svg against its input, drawn to /dev/null under /usr/bin/time -v,
# beside the peak of reading alone, on three generated files: a drawing of every kind
# (bench/Generate, "mixed") of SIZE bytes, LINES short lines ("lines") and 100 000 short
# texts. kt53-dump reads the file twice in batches and
# keeps the path data in a temporary file, so its peak stays within 3 times the input.
#   bench/svg-memory.sh [build folder]   (default build/bench, built if missing)
# SIZE defaults to 104857600 (100 MiB), LINES to 10000000.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/bench}"
size="${SIZE:-104857600}"
lines="${LINES:-10000000}"
driver="$build/bench/kt53_bench_driver"
dump="$build/app/dump/kt53-dump"

if [[ ! -x "$driver" || ! -x "$dump" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKT53_BUILD_BENCH=ON \
    -DKT53_BUILD_TESTS=OFF -DKT53_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build" --target kt53_bench_driver kt53-dump -j2 >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peak() { sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): *//p' "$1"; }
# measure FILE DESCRIPTION
measure() {
  local bytes read_kb svg_kb
  bytes=$(stat -c %s "$1")
  /usr/bin/time -v "$driver" read "$1" 2>"$work/read.log" >/dev/null
  /usr/bin/time -v "$dump" --svg "$1" 2>"$work/svg.log" | wc -c >"$work/svg.size"
  read_kb=$(peak "$work/read.log")
  svg_kb=$(peak "$work/svg.log")
  awk -v d="$2" -v b="$bytes" -v r="$read_kb" -v s="$svg_kb" -v o="$(cat "$work/svg.size")" \
    -v t="$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): *//p' "$work/svg.log")" 'BEGIN {
    printf "%s: input %d bytes, SVG %d bytes\n", d, b, o
    printf "  reading alone: peak %d KiB, %.2f times the input\n", r, r * 1024 / b
    printf "  kt53-dump --svg: peak %d KiB, %.2f times the input, %s wall\n", s, s * 1024 / b, t
  }'
  rm -f "$1"
}

"$driver" gen mixed "$size" "$work/mixed.txt" >/dev/null
measure "$work/mixed.txt" "every kind"
"$driver" gen lines "$lines" "$work/lines.txt" >/dev/null
measure "$work/lines.txt" "$lines short lines"
# As page-frames.sh's: 100 000 short texts on a grid, in the host's styles 1 to 10.
awk 'BEGIN { printf "\xef\xbb\xbf"; for (i = 0; i < 100000; ++i) {
  if (i % 1000 == 0) printf "cn%d\r\n", (i / 1000) % 10 + 1
  printf "ch %d %d 1 0 \"text %d\r\n", (i % 400) * 12, int(i / 400) * 6, i } }' >"$work/texts.txt"
measure "$work/texts.txt" "100000 short texts"
