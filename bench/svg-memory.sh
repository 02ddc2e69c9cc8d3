#!/usr/bin/env bash
# Peak memory of kt53-dump --svg against its input: a generated drawing of every kind
# (bench/Generate, "mixed") of SIZE bytes, drawn to /dev/null under /usr/bin/time -v. The
# writer streams its document, so its peak stays within 3 times the input (the reader's own
# peak is most of it).
#   bench/svg-memory.sh [build folder]   (default build/bench, built if missing)
# SIZE is the input's size in bytes (default 104857600: 100 MiB).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/bench}"
size="${SIZE:-104857600}"
driver="$build/bench/kt53_bench_driver"
dump="$build/app/dump/kt53-dump"

if [[ ! -x "$driver" || ! -x "$dump" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKT53_BUILD_BENCH=ON \
    -DKT53_BUILD_TESTS=OFF -DKT53_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$build" --target kt53_bench_driver kt53-dump -j2 >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/mixed.txt"
"$driver" gen mixed "$size" "$file" >/dev/null
bytes=$(stat -c %s "$file")
/usr/bin/time -v "$driver" read "$file" 2>"$work/read.log" >/dev/null
/usr/bin/time -v "$dump" --svg "$file" 2>"$work/svg.log" | wc -c >"$work/svg.size"
peak() { sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): *//p' "$1"; }
read_kb=$(peak "$work/read.log")
svg_kb=$(peak "$work/svg.log")
awk -v b="$bytes" -v r="$read_kb" -v s="$svg_kb" -v o="$(cat "$work/svg.size")" 'BEGIN {
  printf "input %d bytes, SVG %d bytes\n", b, o
  printf "reading alone: peak %d KiB, %.2f times the input\n", r, r * 1024 / b
  printf "kt53-dump --svg: peak %d KiB, %.2f times the input\n", s, s * 1024 / b
}'
