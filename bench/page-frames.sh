#!/usr/bin/env bash
# The page benchmark: kt53-view's pages for the generated mix at 10 000, 100 000 and 1 000 000
# entities, for 100 000 texts and for the 10 MB file, each opened in Debian's Chromium
# (headless) on a software canvas and on an emulated GPU, and opened, zoomed, dragged, resized
# and a layer switched off and on by real input events while the page times its frames
# (bench/page-frames.mjs). Prints a table: entities, canvas, host file, page, the first whole
# drawing shown, frame p95, frames over 100 ms, the longest frame of the opening, of the first
# zoom steps, of the drags, of the resize and of the layer switch, and the share of pixels that
# differ when the same view is drawn again; and the machine's load average.
#
#   bench/page-frames.sh KT53_VIEW KT53_BENCH_DRIVER DATA_DIR [SIZES...]
#
# SIZES are entity counts of the mix, "texts" (100 000 texts) and "10mb"; all by default.
set -euo pipefail
view=$1 driver=$2 dir=$3
shift 3
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 100000 1000000 texts 10mb)
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '| %-9s | %-8s | %7s | %7s | %8s | %5s | %5s | %6s | %6s | %6s | %6s | %6s | %6s |\n' entities canvas file page drawn p95 ">100" open zoom drag resize layer differ
for size in "${sizes[@]}"; do
  file="$dir/$size.txt"
  if [ ! -s "$file" ]; then
    case $size in
      texts)  # 100 000 short texts on a grid, in the host's styles 1 to 10
        awk 'BEGIN { printf "\xef\xbb\xbf"; for (i = 0; i < 100000; ++i) {
          if (i % 1000 == 0) printf "cn%d\r\n", (i / 1000) % 10 + 1
          printf "ch %d %d 1 0 \"text %d\r\n", (i % 400) * 12, int(i / 400) * 6, i } }' >"$file" ;;
      10mb) "$driver" gen mixed 10485760 "$file" >/dev/null ;;
      *) "$driver" gen mixed $((size * 4275 / 100)) "$file" >/dev/null ;;
    esac
  fi
  "$view" "$file" -o "$dir/$size.html"
  n=$("$driver" read "$file" | sed -n 's/.*: \([0-9]*\) entities.*/\1/p')
  for mode in software gpu; do
    r=$(node "$here/page-frames.mjs" "$dir/$size.html" "$mode")
    get() { echo "$r" | sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p"; }
    printf '| %9s | %-8s | %6.1fM | %6.1fM | %5s ms | %5s | %5s | %6s | %6s | %6s | %6s | %6s | %5s%% |\n' "$n" "$mode" \
      "$(echo "$(stat -c %s "$file") / 1048576" | bc -l)" "$(echo "$(stat -c %s "$dir/$size.html") / 1048576" | bc -l)" \
      "$(get drawn_ms)" "$(get frame_p95_ms)" "$(get frames_over_100ms)" "$(get open_ms)" "$(get first_zoom_ms)" \
      "$(get drag_ms)" "$(get resize_ms)" "$(get layer_ms)" "$(get differ_pct)"
    echo "$r" | grep -q '"errors":""' || echo "  page errors: $r"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
