#!/usr/bin/env bash
# Opens kt53-view's pages in headless Chromium (Debian's, never a downloaded one): the page
# loads without a script error, a screenshot of a hand-written drawing shows the expected
# colours where the coordinates put them, a layer switched off is gone, the answer view shows
# both drawings, pointing describes the entity; bad input leaves no page.
# Usage: run.sh BUILD_DIR  (kt53-view under app/view). The screenshots stay in
# BUILD_DIR/view-test/.
set -uo pipefail
build=$(readlink -f "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
view="$build/app/view/kt53-view"
dump="$build/app/dump/kt53-dump"
data="$src/tests/data/view"
out="$build/view-test"
rm -rf "$out"
mkdir -p "$out"
chrome=$(command -v chromium || command -v chromium-browser || true)
passed=0
failed=0
ok() {
  echo "ok   $1"
  passed=$((passed + 1))
}
bad() {
  echo "FAIL $1"
  shift
  for line in "$@"; do echo "  $line"; done
  failed=$((failed + 1))
}
if [ -z "$chrome" ] || [ ! -x "$view" ] || [ ! -x "$dump" ]; then
  echo "needs chromium (tools/setup.sh), $view and $dump" >&2
  exit 1
fi

# CI runs as root, where Chromium's sandbox cannot start. The page unpacks its data
# asynchronously: virtual time lets it finish before the DOM or the screenshot is taken.
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
browse() {
  timeout 120 "$chrome" --headless "${sandbox[@]}" --disable-gpu --hide-scrollbars \
    --virtual-time-budget=10000 --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync \
    --force-device-scale-factor=1 --window-size=1200,700 --user-data-dir="$out/profile" \
    --enable-logging=stderr --v=0 "$@" 2>>"$out/chromium.log"
}

# load NAME PAGE[#HASH]: the DOM after the script ran, in $out/NAME.html
load() {
  browse --dump-dom "file://$2" >"$out/$1.dom"
  if grep -q 'data-ready="1"' "$out/$1.dom" && ! grep -q 'data-errors=' "$out/$1.dom"; then
    ok "$1: the page loads and its script runs without an error"
  else
    bad "$1: the page loads and its script runs without an error" \
      "$(grep -o '<body[^>]*>' "$out/$1.dom")"
  fi
}

# Screen position of the drawing's point X Y in view K, from the view's transform that the
# page reports (data-ctm: a b c d e f per view; user y is the drawing's y negated).
at() {
  sed -n 's/.*data-ctm="\[\(.*\)\]".*/\1/p' "$out/$1.dom" | tr -d '[]' |
    awk -F, -v k="$2" -v x="$3" -v y="$4" '{
      i = k * 6
      printf "%d %d\n", $(i+1) * x - $(i+3) * y + $(i+5), $(i+2) * x - $(i+4) * y + $(i+6) }'
}

# nearest PNG X Y R G B [RADIUS]: how far from R G B the pixel within RADIUS (3) of X Y comes
# that matches it best. Thin strokes blend with the ground (white, or GROUND grey level), so a
# pixel counts by its distance from the line between the ground and R G B, once it is at least a
# third of the way.
nearest() {
  local r=${7:-3} ground=${GROUND:-255}
  convert "$1" -crop "$((2 * r + 1))x$((2 * r + 1))+$(($2 - r))+$(($3 - r))" +repage txt:- |
    sed -n 's/^[0-9]*,[0-9]*: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk -v r="$4" -v g="$5" -v b="$6" -v w="$ground" 'BEGIN { m = 1e9; vr = r - w; vg = g - w; vb = b - w
        l2 = vr * vr + vg * vg + vb * vb }
      { pr = $1 - w; pg = $2 - w; pb = $3 - w
        t = l2 > 0 ? (pr * vr + pg * vg + pb * vb) / l2 : 1; if (t > 1) t = 1
        d = sqrt((pr - t * vr)^2 + (pg - t * vg)^2 + (pb - t * vb)^2)
        if (t < 0.33) d = 1e6; if (d < m) m = d } END { printf "%d\n", m }'
}

# expect NAME SHOT VIEW X Y "R G B" WHAT [absent|RADIUS]; DX and DY (pixels) shift the point,
# RADIUS sets the radius for absent.
expect() {
  local xy d radius=${RADIUS:-3}
  [[ ${8:-} =~ ^[0-9]+$ ]] && radius=$8
  read -r -a xy < <(at "$1" "$3" "$4" "$5")
  xy=($((xy[0] + ${DX:-0})) $((xy[1] + ${DY:-0})))
  d=$(nearest "$2" "${xy[0]}" "${xy[1]}" $6 "$radius")
  if [ "${8:-}" = absent ]; then
    if [ "$d" -gt 60 ]; then ok "$7"; else bad "$7" "colour $6 found near ${xy[*]}"; fi
  elif [ "$d" -le 30 ]; then
    ok "$7"
  else
    bad "$7" "at pixel ${xy[*]} the nearest colour is $d away from $6"
  fi
}

shot() { browse --screenshot="$out/$1.png" "file://$2" >/dev/null; }

# The pages name the files as given: short names from the fixtures' folder.
cd "$data" || exit 1
page="$out/every_kind.html"
"$view" every_kind.txt -o "$page" || bad "kt53-view writes the page"
load every_kind "$page"
shot every_kind "$page"
png="$out/every_kind.png"
# One entity of every kind, at the places and in the colours the file gives them. On white,
# pens lighter than 3:1 against the ground are darkened, hue kept: colour 3 (255 128 0) is
# drawn 233 117 0, colour 4 (192 192 0) 154 154 0, green 0 173 0, yellow 154 154 0, cyan
# 0 166 166, pink (255 128 128) 229 115 115.
expect every_kind "$png" 0 20 5 "0 0 255" "line: colour 6 (blue) along y = 5"
expect every_kind "$png" 0 30 30 "233 117 0" "circle: colour 3 from the file's colour table"
expect every_kind "$png" 0 67.07 37.07 "255 0 128" "arc from 0 to 90 degrees: colour 8 at 45"
expect every_kind "$png" 0 52.93 37.07 "255 0 128" "no arc beyond 90 degrees" absent
expect every_kind "$png" 0 80 5 "154 154 0" "point: point colour 4"
expect every_kind "$png" 0 90 5 "154 154 0" "mark: point colour 4"
expect every_kind "$png" 0 10 56 "0 128 128" "dimension line: colour 7"
expect every_kind "$png" 0 50 2 "255 0 0" "two-point solid: its colour value (red)"
expect every_kind "$png" 0 50 13 "255 0 0" "three-point solid filled"
expect every_kind "$png" 0 67.5 13 "0 173 0" "four-point solid filled"
expect every_kind "$png" 0 92 25 "128 0 255" "circular solid filled"
expect every_kind "$png" 0 94.1 42.1 "154 154 0" "filled arc: the sector from 0 to 90 degrees"
expect every_kind "$png" 0 90 38 "154 154 0" "filled arc: nothing below 0 degrees" absent
expect every_kind "$png" 0 83 25 "0 166 166" "ring solid between its radii"
expect every_kind "$png" 0 80 25 "0 166 166" "ring solid: its hole stays empty" absent
expect every_kind "$png" 0 80 43 "229 115 115" "filled ring arc: the upper half"
expect every_kind "$png" 0 80 37 "229 115 115" "filled ring arc: no lower half" absent
expect every_kind "$png" 0 85 45 "0 128 128" "block: its insertion point marked"
# (The text itself travels packed: pointing at it below gives its string as the dump does.)
if grep -q '>平面 / 外形 Outline<' "$out/every_kind.dom" &&
  grep -q 'Hatch &amp; &lt;fill&gt;' "$out/every_kind.dom"; then
  ok "Japanese names from the file, escaped"
else
  bad "Japanese names from the file, escaped"
fi
expect every_kind "$png" 0 14 47.5 "192 0 192" "Japanese text drawn in its style's colour" 8

# A layer switched off (here through the page address) hides its entities only.
shot hidden "$page#hide=1-2"
expect every_kind "$out/hidden.png" 0 67.5 13 "0 173 0" "layer 1-2 off: its solid is gone" absent
expect every_kind "$out/hidden.png" 0 30 30 "233 117 0" "layer 1-2 off: layer 0-1 stays"

# A malformed escape in the address costs its own part only: the rest is applied and the page
# is ready.
while read -r name hash; do
  load "address-$name" "$page#$hash"
  if grep -q 'data-hidden="1-2"' "$out/address-$name.dom" &&
    grep -q 'host: index 1 kind "circle"' "$out/address-$name.dom"; then
    ok "address $hash: the layer hidden and the circle pointed at"
  else
    bad "address $hash: the layer hidden and the circle pointed at"
  fi
done <<'CASES'
lone-percent %&hide=1-2&probe=20,40
trailing-percent hide=1-2&probe=20,40&100%
cut-sequence hide=1-2&probe=20,40&x=%E3%81
bad-in-value hide=1-2,%ZZ&probe=20,40
CASES

# Pointing at the circle's outline describes it as kt53-dump lists it.
load probe "$page#probe=20,40"
if grep -q 'host: index 1 kind "circle" no 0 att {LGrp 0 Lay 1 Col 3 .*} fields {cx 20 cy 30 cr 10}' \
  "$out/probe.dom"; then
  ok "pointing at the circle gives its line of the dump"
else
  bad "pointing at the circle gives its line of the dump" "$(grep -o '<pre id="info">.*' "$out/probe.dom")"
fi

# The page keeps each entity's values apart from its field names and joins them when pointed
# at: the line is the dump's own, character for character (markup escaped in the DOM).
dumped="$out/every_kind.dump"
"$dump" every_kind.txt >"$dumped"
while read -r name at index; do
  load "probe-$name" "$page#probe=$at"
  want=$(grep "^  index $index kind " "$dumped" | sed 's/^  /host: /; s/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g')
  got=$(sed -n 's/.*<pre id="info">\([^<]*\)<\/pre>.*/\1/p' "$out/probe-$name.dom")
  if [ -n "$want" ] && [ "$got" = "$want" ]; then
    ok "pointing at the $name gives its line of the dump"
  else
    bad "pointing at the $name gives its line of the dump" "want: $want" "got:  $got"
  fi
done <<'CASES'
text 5,45 3
dimension 20,56 6
CASES

# The answer beside the host's file, and over it, at the same scale and origin.
answer="$out/answer.html"
"$view" every_kind.txt --answer every_kind_answer.txt -o "$answer"
load answer "$answer"
shot answer "$answer"
expect answer "$out/answer.png" 0 30 30 "233 117 0" "side by side: the host's circle on the left"
# The answer's colour 3 is the host's colour 3 (its colour table), as the host will draw it.
expect answer "$out/answer.png" 1 25 30 "233 117 0" "side by side: the answer's circle on the right, in the host's colour 3"
expect answer "$out/answer.png" 1 20 20 "0 0 0" "side by side: the answer's new line"
load overlay "$answer#overlay"
shot overlay "$answer#overlay"
expect overlay "$out/overlay.png" 0 30 30 "233 117 0" "overlay: the host's circle"
expect overlay "$out/overlay.png" 0 25 30 "233 117 0" "overlay: the answer's circle over it"

# The answer in the host's drawing: its text of style 2 takes the host's style 2 (width 4,
# height 6, colour 5 of the host's colour table), as the host will draw it.
change="$out/change.html"
"$view" change_host.txt --answer change_answer.txt -o "$change"
load change "$change"
shot change "$change"
expect change "$out/change.png" 1 4 33 "160 0 200" "answer text: in the host's style colour" 8
expect change "$out/change.png" 1 7 33 "160 0 200" "answer text: as wide as the host's style (4 a character)" 4
expect change "$out/change.png" 1 9.5 33 "160 0 200" "answer text: no wider than the host's style" absent

# The change view: unchanged dimmed, removed and added in their colours, a switch per class.
load changes "$change#changes"
shot changes "$change#changes"
expect changes "$out/changes.png" 0 10 0 "191 191 191" "changes: the unchanged line dimmed"
expect changes "$out/changes.png" 0 10 0 "0 0 0" "changes: the unchanged line not at full strength" absent
expect changes "$out/changes.png" 0 15 20 "224 0 32" "changes: the removed circle in the host's view"
expect changes "$out/changes.png" 1 55 20 "0 160 0" "changes: the added circle in the answer's view"
expect changes "$out/changes.png" 1 15 20 "224 0 32" "changes: no removed circle in the answer's view" absent
if grep -q 'id="total-unchanged">3<' "$out/changes.dom" && grep -q 'id="total-added">1<' "$out/changes.dom" &&
  grep -q 'id="total-removed">1<' "$out/changes.dom" && grep -q 'data-count="0-1-1">1<' "$out/changes.dom"; then
  ok "changes: the counts in total and per layer"
else
  bad "changes: the counts in total and per layer" "$(grep -o '<div id="classes">.*</div>' "$out/changes.dom")"
fi
shot changes-only "$change#changes&classes=0,2"
expect changes "$out/changes-only.png" 1 55 20 "0 160 0" "changes: the added class switched off" absent
expect changes "$out/changes-only.png" 0 15 20 "224 0 32" "changes: the removed class stays on"
if grep -q '<td class="n">1</td><td>moved the circle</td>' "$out/change.dom" &&
  grep -q '<td class="n">13</td><td>one moved &amp; &lt;done&gt;</td>' "$out/change.dom"; then
  ok "the answer's comments listed with their line numbers"
else
  bad "the answer's comments listed with their line numbers"
fi

# A dimension's line ends in a mark: beside an end there is ink, beside its middle none.
DY=2 expect change "$out/change.png" 0 40 -10 "0 0 255" "dimension: a mark at its end" 0
DY=2 expect change "$out/change.png" 0 0 -10 "0 0 255" "dimension: a mark at its start" 0
RADIUS=0 DY=2 expect change "$out/change.png" 0 20 -10 "0 0 255" "dimension: no mark along its line" absent

# The dark background: the ground black, a black pen lifted so that it stays visible.
shot dark "$change#dark"
GROUND=0 expect change "$out/dark.png" 0 10 0 "204 204 204" "dark: the black pen drawn light"
GROUND=0 expect change "$out/dark.png" 0 30 10 "255 255 255" "dark: the ground is black" absent

# Colour 4 on white: darkened to 154 154 0, hue kept (its own 192 192 0 would be 47 away).
expect every_kind "$png" 0 80 5 "154 154 0" "white: colour 4 darkened so that it stays visible"
shot every_kind-dark "$page#dark"
GROUND=0 expect every_kind "$out/every_kind-dark.png" 0 80 5 "192 192 0" "dark: colour 4 drawn light"

# Marks and boxes drawn at their pen's full strength: the block's mark stands out at least 3 to 1
# from either ground (its middle pixel against white, and against black on the dark ground).
contrast() {  # contrast PNG X Y GROUND(0|255): the pixel's contrast ratio against the ground
  convert "$1" -crop "1x1+$2+$3" +repage txt:- | sed -n 's/^0,0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
    awk -v g="$4" 'function lin(v) { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
      function lum(r, gg, b) { return 0.2126 * lin(r) + 0.7152 * lin(gg) + 0.0722 * lin(b) }
      { a = lum($1, $2, $3); b = lum(g, g, g); if (a < b) { t = a; a = b; b = t }
        printf "%.2f\n", (a + 0.05) / (b + 0.05) }'
}
for ground in 255:every_kind.png 0:every_kind-dark.png; do
  read -r -a xy < <(at every_kind 0 85 45)
  ratio=$(contrast "$out/${ground#*:}" "${xy[0]}" "${xy[1]}" "${ground%%:*}")
  if awk -v r="$ratio" 'BEGIN { exit !(r >= 3) }'; then
    ok "block mark on ground ${ground%%:*}: contrast $ratio, at least 3:1"
  else
    bad "block mark on ground ${ground%%:*}: contrast $ratio, at least 3:1"
  fi
done

# A page of one file has no change view: #changes and #classes change nothing in it.
load no-answer-changes "$page#changes&classes=1"
shot no-answer-changes "$page#changes&classes=1"
expect every_kind "$out/no-answer-changes.png" 0 30 30 "233 117 0" "one file at #changes&classes=1: the circle drawn"
expect every_kind "$out/no-answer-changes.png" 0 30 30 "233 117 0" "one file at #changes&classes=1: at full strength" 0
if ! grep -q '<body[^>]*class="[^"]*changes' "$out/no-answer-changes.dom"; then
  ok "one file at #changes: no change view"
else
  bad "one file at #changes: no change view"
fi

# Pointing in the answer's view describes the answer's entity.
load probe-answer "$change#probe=60,25"
if grep -q 'answer: index 1 kind "circle" no 0 att {LGrp 0 Lay 1 Col 2 .*} fields {cx 60 cy 20 cr 5}' \
  "$out/probe-answer.dom" && ! grep -q '<pre id="info">host:' "$out/probe-answer.dom"; then
  ok "pointing in the answer's view gives the answer's circle"
else
  bad "pointing in the answer's view gives the answer's circle" "$(grep -o '<pre id="info">[^<]*' "$out/probe-answer.dom")"
fi

# The examples' answers in the change view, screenshots kept: every entity counted as the tool
# means it. tidy (sample host): the point, the short line and the block go (3 of 0-0), the
# other 7 of 0-0 move to 0-F and the 4 of 1-0 to 1-F (each removed and added), 0-3 stays, and
# a frame of 4 segments is added on 0-0. rotate: all 16 sent turned, the block not sent back.
# dimlines: all 16 sent back as they were, a dimension added beside each of the 3 lines, the
# block not sent. offset 2: all 16 back, a copy of the 3 lines and of the circle (the arc is
# elliptic), the block not sent.
while read -r name host answer counts; do
  "$view" "$host" --answer "$answer" -o "$out/example-$name.html"
  load "example-$name" "$out/example-$name.html#changes"
  shot "example-$name" "$out/example-$name.html#changes"
  got=$(for c in unchanged added removed; do
    sed -n "s/.*id=\"total-$c\">\([0-9]*\)<.*/\1/p" "$out/example-$name.dom"; done | paste -sd/)
  if [ "$got" = "$counts" ]; then
    ok "example $name: unchanged/added/removed $counts"
  else
    bad "example $name: unchanged/added/removed $counts" "got $got"
  fi
done <<CASES
tidy $src/share/sample_host.txt $src/examples/testdata/tidy_out.txt 3/15/14
rotate $src/share/sample_host.txt $src/examples/testdata/rotate_sample_out.txt 0/16/17
dimlines $src/share/sample_host.txt $src/examples/testdata/dimlines_out.txt 16/3/1
offset $src/share/sample_host.txt $src/examples/testdata/offset_out.txt 16/4/1
CASES
for c in 0-0:0/4/10 0-F:0/7/0 1-0:0/0/4 1-F:0/4/0 0-3:3/0/0; do
  id=${c%%:*} want=${c#*:}
  got=$(for k in 0 1 2; do
    sed -n "s/.*data-count=\"$id-$k\">\([0-9]*\)<.*/\1/p" "$out/example-tidy.dom"; done | paste -sd/)
  if [ "$got" = "$want" ]; then ok "example tidy: layer $id $want"; else bad "example tidy: layer $id $want" "got $got"; fi
done

# An arc of negative flattening, (10 cos t, -5 sin t) for t from 0 to 90, is drawn below the
# x axis, where the library's bounds put it (y -5 to 0), not mirrored above it.
"$view" negative_flattening.txt -o "$out/negative_flattening.html"
load negative_flattening "$out/negative_flattening.html"
shot negative_flattening "$out/negative_flattening.html"
flat="$out/negative_flattening.png"
expect negative_flattening "$flat" 0 7.0711 -3.5355 "0 0 255" \
  "negatively flattened arc: drawn at t = 45 below the axis"
expect negative_flattening "$flat" 0 7.0711 3.5355 "0 0 255" \
  "negatively flattened arc: nothing mirrored above the axis" absent

# A drawing whose data fills several packed blocks: the last entity is drawn and pointed at
# as the dump lists it.
awk 'BEGIN { printf "\xef\xbb\xbf"; for (i = 0; i < 60000; ++i) printf "%d.25 %d.5 %d.75 %d\r\n", i, i % 300, i + 1, i % 7 }' >"$out/many.txt"
"$view" "$out/many.txt" -o "$out/many.html"
load many "$out/many.html#probe=59999.25,299.5"
want=$("$dump" "$out/many.txt" | grep '^  index 59999 kind ' | sed 's/^  /host: /')
if [ -n "$want" ] && grep -qF "<pre id=\"info\">$want</pre>" "$out/many.dom" && [ "$(stat -c %s "$out/many.html")" -gt 1500000 ]; then
  ok "a page of several packed blocks: the last entity pointed at"
else
  bad "a page of several packed blocks: the last entity pointed at" "want: $want" "$(grep -o '<pre id="info">[^<]*' "$out/many.dom")"
fi

# A drawing of more entities than one frame draws (40 000 overlapping solids and lines): the same
# view always gives the same pixels, and a drag shows the drawing where it uncovers the view.
awk 'BEGIN { printf "\xef\xbb\xbf"; for (i = 0; i < 20000; ++i) { x = (i % 200) * 5; y = int(i / 200) * 5
  printf "lc%d\r\n%d %d %d %d\r\nlc10 %d\r\nsl %d %d %d %d %d %d %d %d\r\n", i % 9 + 1, x, y, x + 9, y + 7, (i * 7919) % 16777216,
    x + 1, y + 1, x + 8, y + 1, x + 8, y + 6, x + 1, y + 6 } }' >"$out/sliced.txt"
"$view" "$out/sliced.txt" -o "$out/sliced.html"
while read -r line; do
  case $line in
    ok*) ok "${line#ok   }" ;;
    *) bad "${line#FAIL }" ;;
  esac
done < <(node "$src/tests/view/same-pixels.mjs" "$out/sliced.html" 2>&1 || echo "FAIL same-pixels.mjs ended with an error")

# Texts and names of the file stay text: nothing of them runs or becomes markup.
"$view" hostile.txt -o "$out/hostile.html"
load hostile "$out/hostile.html"
# The page's own scripts: the entities' lines, the data and the program.
if ! grep -q 'data-pwned' "$out/hostile.dom" && [ "$(grep -o '<script' "$out/hostile.dom" | wc -l)" = 3 ] &&
  ! grep -q '<img\|<b ' "$out/hostile.dom"; then
  ok "markup and script in texts and names are shown as text"
else
  bad "markup and script in texts and names are shown as text"
fi

# A browser without DecompressionStream (here taken away before the page's script runs) gets
# words in place of the drawing, not a blank page.
sed 's|<body>|<body><script>delete window.DecompressionStream;</script>|' "$page" >"$out/unsupported.html"
browse --dump-dom "file://$out/unsupported.html" >"$out/unsupported.dom"
if grep -q 'data-failed="unsupported"' "$out/unsupported.dom" && grep -q 'data-ready="1"' "$out/unsupported.dom" &&
  grep -q '<p class="failure">This browser cannot show the drawing: it lacks DecompressionStream' "$out/unsupported.dom" &&
  ! grep -q 'data-errors=' "$out/unsupported.dom"; then
  ok "a browser without DecompressionStream: the page says so in words"
else
  bad "a browser without DecompressionStream: the page says so in words" "$(grep -o '<body[^>]*>' "$out/unsupported.dom")"
fi

# Bad input: a message, its exit code, and the page that was there stays as it was.
printf 'old page' >"$out/kept.html"
: >"$out/empty.txt"
printf '\xef\xbb\xbfci 0 0 \xff\r\n' >"$out/broken.txt"
for c in "missing:$out/none.txt:3" "empty:$out/empty.txt:7" "invalid UTF-8:$out/broken.txt:5"; do
  IFS=: read -r what file code <<<"$c"
  "$view" "$file" -o "$out/kept.html" 2>"$out/stderr.txt"
  rc=$?
  if [ "$rc" = "$code" ] && [ -s "$out/stderr.txt" ] && [ "$(cat "$out/kept.html")" = "old page" ]; then
    ok "$what file: exit $code, a message, no page written"
  else
    bad "$what file: exit $code, a message, no page written" "exit $rc: $(cat "$out/stderr.txt")"
  fi
done

echo "screenshot: $png"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
