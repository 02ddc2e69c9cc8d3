#!/usr/bin/env bash
# Whole-process benchmarks of the reader, the writer, the builders and the tool beside their
# baselines, measured in the same rounds, plus the per-number conversions.
#
#   bench/run.sh            100 MB files, 5 rounds
#   bench/run.sh --quick    10 MB files, 3 rounds (checks the script)
#   bench/run.sh --runs N   N rounds
#
# Builds Release into build/bench-release, generates the files once into build/bench-data
# and prints a table of medians, paired ratios (each round's figure over its baseline from
# the same round) and peak resident memory (/usr/bin/time -v).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mb=100
runs=5
entities=1000000
while (($#)); do
  case $1 in
    --quick) mb=10; runs=3; entities=100000 ;;
    --runs) runs=$2; shift ;;
    *) echo "usage: bench/run.sh [--quick] [--runs N]" >&2; exit 2 ;;
  esac
  shift
done

build=$root/build/bench-release
data=$root/build/bench-data
bin=$build/bench
mkdir -p "$data"

echo "building (Release) ..." >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKT53_BUILD_BENCH=ON \
  -DKT53_BUILD_TESTS=OFF -DKT53_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j2 --target kt53 kt53_bench kt53_bench_driver kt53_naive_reader \
  kt53_naive_writer >/dev/null

# The generator's mix, UTF-8 with its mark, and the same lines in CP932 without a mark.
utf8=$data/mixed-${mb}mb-utf8.txt
cp932=$data/mixed-${mb}mb-cp932.txt
if [ ! -f "$utf8" ]; then
  echo "generating $utf8 ..." >&2
  "$bin/kt53_bench_driver" gen mixed $((mb << 20)) "$utf8.part" >/dev/null
  mv "$utf8.part" "$utf8"
fi
if [ ! -f "$cp932" ]; then
  tail -c +4 "$utf8" | iconv -f UTF-8 -t CP932 >"$cp932.part"
  mv "$cp932.part" "$cp932"
fi
size=$(stat -c %s "$utf8")

# The tool reads the host file beside it; with no display the clipboard is empty, so it
# answers with the no-data comment. The host file is put back before every run.
tooldir=$data/tool
mkdir -p "$tooldir"
cp "$build/kt53" "$tooldir/kt53"

out=$data/out
mkdir -p "$out"
results=$(mktemp)
timing=$(mktemp)
trap 'rm -f "$results" "$timing"' EXIT

# measure ROUND NAME COMMAND...: wall seconds, peak KB and the command's stdout.
measure() {
  local round=$1 name=$2
  shift 2
  local t0 t1 stdout
  t0=$(date +%s%N)
  stdout=$(/usr/bin/time -v -o "$timing" "$@")
  t1=$(date +%s%N)
  local kb
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$timing")
  # The output phase as the driver reports it ("output 1.23 s"), when there is one.
  local phase
  phase=$(printf '%s\n' "$stdout" | sed -n 's/.*output \([0-9.]*\) s.*/\1/p')
  echo "$round $name $(((t1 - t0) / 1000)) $kb ${phase:--}" >>"$results"
}

steps=(wc_utf8 naive_reader read_utf8 wc_cp932 read_cp932 write naive_writer build tool)
run_step() {
  local r=$1
  case $2 in
    wc_utf8) measure "$r" wc_utf8 env LC_ALL=C wc -w "$utf8" ;;
    wc_cp932) measure "$r" wc_cp932 env LC_ALL=C wc -w "$cp932" ;;
    naive_reader) measure "$r" naive_reader "$bin/kt53_naive_reader" "$utf8" ;;
    read_utf8) measure "$r" read_utf8 "$bin/kt53_bench_driver" read "$utf8" ;;
    read_cp932) measure "$r" read_cp932 "$bin/kt53_bench_driver" read "$cp932" ;;
    write) measure "$r" write "$bin/kt53_bench_driver" write "$utf8" "$out/write.txt" ;;
    naive_writer) measure "$r" naive_writer "$bin/kt53_naive_writer" "$entities" "$out/naive.txt" ;;
    build) measure "$r" build "$bin/kt53_bench_driver" build "$entities" "$out/build.txt" ;;
    tool)
      cp "$utf8" "$tooldir/JWC_TEMP.TXT"
      # The copy is written back first: the tool's save syncs, and would wait for it.
      sync "$tooldir/JWC_TEMP.TXT"
      measure "$r" tool env -u DISPLAY -u WAYLAND_DISPLAY "$tooldir/kt53"
      ;;
  esac
}

for ((r = 1; r <= runs; r++)); do
  echo "round $r of $runs ..." >&2
  # Alternate the order, so that a slow phase of the shared machine hits every step alike.
  if ((r % 2)); then
    for s in "${steps[@]}"; do run_step "$r" "$s"; done
  else
    for ((i = ${#steps[@]} - 1; i >= 0; i--)); do run_step "$r" "${steps[i]}"; done
  fi
done

echo "per-number conversions (Google Benchmark) ..." >&2
gbench=$("$bin/kt53_bench" --benchmark_filter='Drawing' --benchmark_repetitions="$((runs < 3 ? 3 : runs))" \
  --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null |
  grep -E '^"BM_[A-Za-z]+Drawing",')

lines=$(wc -l <"$out/build.txt")
nlines=$(wc -l <"$out/naive.txt")

awk -v size="$size" -v mb="$mb" -v runs="$runs" -v entities="$entities" \
  -v lines="$lines" -v nlines="$nlines" -v gbench="$gbench" '
function median(list,   a, n, i, j, t) {
  n = split(list, a, " ")
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) {
    t = a[j]; a[j] = a[j - 1]; a[j - 1] = t
  }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
# Median over the rounds of this step figure over the base figure of the same round.
function paired(s, base,   r, list) {
  list = ""
  for (r = 1; r <= runs; r++) list = list " " wall[s, r] / wall[base, r]
  return median(list)
}
function secs(s,   r, list) {
  list = ""
  for (r = 1; r <= runs; r++) list = list " " wall[s, r]
  return median(list)
}
function peak(s,   r, list) {
  list = ""
  for (r = 1; r <= runs; r++) list = list " " kb[s, r]
  return median(list)
}
function mem(s) { return sprintf("%.0f MB (%.2f x file)", peak(s) / 1024, peak(s) * 1024 / size) }
function megabytes(s) { return sprintf("%.0f MB", peak(s) / 1024) }
{ wall[$2, $1] = $3 / 1e6; kb[$2, $1] = $4; phase[$2, $1] = $5 }
END {
  printf "\n%d MB file (%d bytes), %d rounds, %d built entities (%d lines; naive writer %d)\n\n", \
    mb, size, runs, entities, lines, nlines
  print "| benchmark | median wall | paired ratios (median) | target | peak memory |"
  print "|---|---|---|---|---|"
  printf "| `LC_ALL=C wc -w`, UTF-8 file | %.3f s | | | %s |\n", secs("wc_utf8"), megabytes("wc_utf8")
  printf "| naive reader (strtod), UTF-8 file | %.3f s | %.2f x wc | | %s |\n", \
    secs("naive_reader"), paired("naive_reader", "wc_utf8"), mem("naive_reader")
  printf "| read UTF-8 file (`OpenTempFile`) | %.3f s | %.2f x wc; %.2f x naive reader | <= 1.2 x wc; <= 0.4 x naive | %s (target <= 2 x) |\n", \
    secs("read_utf8"), paired("read_utf8", "wc_utf8"), paired("read_utf8", "naive_reader"), mem("read_utf8")
  printf "| `LC_ALL=C wc -w`, CP932 file | %.3f s | | | %s |\n", secs("wc_cp932"), megabytes("wc_cp932")
  printf "| read CP932 file (`OpenTempFile`) | %.3f s | %.2f x wc of it; %.2f x UTF-8 read | | %s |\n", \
    secs("read_cp932"), paired("read_cp932", "wc_cp932"), paired("read_cp932", "read_utf8"), mem("read_cp932")
  list = ""
  for (r = 1; r <= runs; r++) list = list " " phase["write", r]
  printf "| write: read, `S_Init`, `S_EntAll`, `SaveTempFile` | %.3f s (output phase %.3f s) | %.2f x read | | %s |\n", \
    secs("write"), median(list), paired("write", "read_utf8"), mem("write")
  printf "| naive writer (`%%.15g`), %d entities | %.3f s | | | %s |\n", entities, \
    secs("naive_writer"), megabytes("naive_writer")
  list = ""; plist = ""
  for (r = 1; r <= runs; r++) {
    list = list " " phase["build", r]
    plist = plist " " phase["build", r] / wall["naive_writer", r]
  }
  printf "| build: %d builder calls, `S_EntAll`, save | %.3f s (output phase %.3f s) | %.2f x naive writer; output phase %.2f x | output phase <= 0.35 x naive | %s |\n", \
    entities, secs("build"), median(list), paired("build", "naive_writer"), median(plist), megabytes("build")
  printf "| the tool on a folder with the host file | %.3f s | %.2f x read | <= 1.1 x read | %s |\n", \
    secs("tool"), paired("tool", "read_utf8"), mem("tool")

  # Google Benchmark csv: name,iterations,real_time,cpu_time,time_unit,...; 4096 values a run.
  n = split(gbench, rows, "\n")
  for (i = 1; i <= n; i++) {
    split(rows[i], f, ",")
    gsub(/"/, "", f[1])
    ns[f[1]] = ns[f[1]] " " f[4] / 4096
  }
  t2r = median(ns["BM_TextToRealDrawing"]); fc = median(ns["BM_FromCharsDrawing"])
  r2t = median(ns["BM_RealToTextDrawing"]); tc = median(ns["BM_ToCharsDrawing"])
  printf "| `TextToReal` per number (UTF-16) | %.1f ns | %.2f x `from_chars` (%.1f ns) | <= 1.5 x | |\n", t2r, t2r / fc, fc
  printf "| `RealToText` per number (UTF-16) | %.1f ns | %.2f x `to_chars` general 15 (%.1f ns) | <= 1.5 x | |\n", r2t, r2t / tc, tc
}' "$results"
