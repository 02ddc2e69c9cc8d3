#!/usr/bin/env bash
# kt53-view's pages of drawings whose values a browser cannot draw, opened in headless Chromium
# (Debian's): the page opens and its script runs, the entity that cannot be drawn is listed,
# the sound entities after it on its layer and colour are still drawn, switches and pointing
# work. Usage: hostile-values.sh BUILD_DIR (screenshots stay in BUILD_DIR/hostile-view-test/).
set -uo pipefail
build=$(readlink -f "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
view="$build/app/view/kt53-view"
data="$src/tests/data/view"
out="$build/hostile-view-test"
rm -rf "$out"
mkdir -p "$out"
chrome=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chrome" ] || [ ! -x "$view" ]; then
  echo "needs chromium (tools/setup.sh) and $view" >&2
  exit 1
fi
failed=0
result() {  # result WHAT: the status of the last test, counted
  if [ $? -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1"; failed=$((failed + 1)); fi
}
# CI runs as root, where Chromium's sandbox cannot start. The page unpacks its data
# asynchronously: virtual time lets it finish before the DOM or the screenshot is taken.
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
browse() {
  timeout 120 "$chrome" --headless "${sandbox[@]}" --disable-gpu --hide-scrollbars \
    --virtual-time-budget=10000 --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync \
    --force-device-scale-factor=1 --window-size=1200,700 --user-data-dir="$out/profile" \
    "$@" 2>>"$out/chromium.log"
}
# loads NAME ADDRESS: the DOM after the script ran; true when it ran to its end without error
loads() {
  browse --dump-dom "file://$out/$2" >"$out/$1.dom"
  grep -q 'data-ready="1"' "$out/$1.dom" && ! grep -q 'data-errors=' "$out/$1.dom"
}
# blue NAME X Y: the pixel where the drawing's point X Y lands, or one within 3, is blue
# (colour 6), read through the view's transform that the page reports (user y = -y).
blue() {
  local xy
  read -r -a xy < <(sed -n 's/.*data-ctm="\[\[\([^]]*\)\]\]".*/\1/p' "$out/$1.dom" |
    awk -F, -v x="$2" -v y="$3" '{ printf "%d %d\n", $1 * x - $3 * y + $5, $2 * x - $4 * y + $6 }')
  [ ${#xy[@]} -eq 2 ] &&
    convert "$out/$1.png" -crop "7x7+$((xy[0] - 3))+$((xy[1] - 3))" +repage txt:- |
    grep -Eq '\((1?[0-9]?[0-9]),\1,2[0-9][0-9]\)|\(0,0,2[0-9][0-9]\)'
}

# Angles of +-1.7e308, a flattening of 1e308, U+FFFE and U+FFFF in a text, then a circle and a
# line on the same layer and colour.
"$view" "$data/hostile_geometry.txt" -o "$out/geometry.html"
loads geometry geometry.html
result "overflowing angles and flattening: the page opens"
browse --screenshot="$out/geometry.png" "file://$out/geometry.html" >/dev/null
grep -q 'class="undrawn">host: 1 entities cannot be drawn .*, index 1</p>' "$out/geometry.dom"
result "the arc of flattening 1e308 is listed as not drawn"
blue geometry -40 50
result "the circle after them is drawn"
! blue geometry -30 50
result "the circle's centre stays empty"
blue geometry 20 -10
result "the line after them is drawn"
loads geometry-probe 'geometry.html#probe=0,0'
grep -q '<pre id="info">host: index 3 kind "text"' "$out/geometry-probe.dom"
result "pointing at the text of non-characters describes it"

# A line from x = -1e308 to 1e308 and a round solid at 1.7e308: extents beyond any float.
"$view" "$data/hostile_extent.txt" -o "$out/extent.html"
loads extent extent.html
result "overflowing extents: the page opens"
browse --screenshot="$out/extent.png" "file://$out/extent.html" >/dev/null
grep -q 'class="undrawn">host: 1 entities cannot be drawn .*, index 1</p>' "$out/extent.dom"
result "the round solid at 1.7e308 is listed as not drawn"
loads extent-hidden 'extent.html#hide=0-0'
grep -q 'data-hidden="[^"]*0-0' "$out/extent-hidden.dom"
result "a layer switched off through the address"
loads extent-probe 'extent.html#probe=0,0'
grep -q '<pre id="info">host: index 0 kind "line"' "$out/extent-probe.dom"
result "pointing at the overflowing line describes it"
((failed == 0))
