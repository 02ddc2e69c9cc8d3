#!/usr/bin/env bash
# Shows the tool's real job, run the way the host runs it: the user has copied a coordinate
# file to the clipboard; the host writes its JWC_TEMP.TXT beside the tool and starts it; the
# tool leaves the clipboard text as the new JWC_TEMP.TXT, which the host then draws.
# The clipboard is that of a private X display (Xvfb), filled with xclip. A second run
# without a display shows the answer when the clipboard holds no text.
# Needs the built POSIX tool (build/posix/kt53), Xvfb, xclip and xdpyinfo.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "demo: $*" >&2
  exit 1
}
exe=$(readlink -f build/posix/kt53 2>/dev/null || true)
[ -x "$exe" ] ||
  fail "build/posix/kt53 is missing: build the tool first with" \
    "cmake --preset posix && cmake --build --preset posix --target kt53"
missing=
for prog in Xvfb xclip xdpyinfo; do
  command -v "$prog" >/dev/null || missing="$missing $prog"
done
[ -z "$missing" ] || fail "missing program(s):$missing (bash tools/setup.sh installs them)"

# The tool's no-data comment, and what it says.
no_data_comment='h#クリップボード内にデータがありません。'
no_data_meaning="the tool's comment means: \"there is no data on the clipboard.\""

work=$(mktemp -d)
xvfb_pid=
xclip_pid=
cleanup() {
  set +e
  for pid in $xclip_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

bom=$'\xef\xbb\xbf'
show() { # show TITLE FILE: the file's text, with a note on its byte-order mark
  local mark="no byte-order mark"
  [ "$(head -c 3 "$2")" = "$bom" ] && mark="UTF-8 with byte-order mark"
  printf '\n--- %s (%s, %d bytes)\n' "$1" "$mark" "$(stat -c %s "$2")"
  sed -e "1s/^$bom//" -e 's/\r$//' "$2"
  [ -z "$(tail -c 1 "$2")" ] || echo "(no line break at the end)"
}

# A private X server on the first free display number from 160 on. A loaded machine may
# take seconds to start it, so the wait is bounded by time, not by a count of tries.
for n in $(seq 160 220); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  deadline=$((SECONDS + 20))
  while ((SECONDS < deadline)); do
    DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
    export DISPLAY=":$n"
    break
  fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
done
if [ -z "$xvfb_pid" ]; then
  fail "Xvfb started on no display from :160 to :220 within 20 seconds each"
fi

# The coordinate file the user copied: a plate outline as one polyline, a hole and a label,
# on layer group 0, layer 2, in colour 3.
printf '%s\r\n' 'lg0' 'ly2' 'lc3' 'pl' '0 0 120 0' '120 0 120 60' '120 60 0 60' '0 60 0 0' \
  '#' 'ci 30 30 12.5' 'cn3' 'ch 60 25 1 0 "plate 120 x 60' >"$work/clipboard.txt"
xclip -quiet -selection clipboard -i "$work/clipboard.txt" >/dev/null 2>&1 &
xclip_pid=$!
# The tool must not start before xclip really owns the selection: ask for it until it hands
# over the whole text, for at most 30 seconds.
owned=
deadline=$((SECONDS + 30))
while ((SECONDS < deadline)); do
  if timeout 5 xclip -o -selection clipboard >"$work/owned.txt" 2>/dev/null &&
    cmp -s "$work/owned.txt" "$work/clipboard.txt"; then
    owned=yes
    break
  fi
  kill -0 "$xclip_pid" 2>/dev/null || fail "xclip ended before it owned the clipboard"
  sleep 0.1
done
[ -n "$owned" ] || fail "xclip did not hand over the clipboard text within 30 seconds"

# The folder the host starts the tool in: the tool and the host's exchange file.
host_file() {
  printf '%s' "$bom" >"$1"
  printf '%s\r\n' 'file=C:\drawings\bracket.zumen' 'hk 0' \
    'hs 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1' 'hzs 420 297' 'lg0' 'ly0' 'lc1' 'lt1' \
    '0 0 50 0' >>"$1"
}
mkdir "$work/run"
cp "$exe" "$work/run/kt53"
host_file "$work/run/JWC_TEMP.TXT"

echo "== The clipboard holds a coordinate file (display $DISPLAY)"
show "clipboard text" "$work/clipboard.txt"
show "JWC_TEMP.TXT before (written by the host)" "$work/run/JWC_TEMP.TXT"
(cd "$work/run" && LANG=C.UTF-8 ./kt53)
show "JWC_TEMP.TXT after (the tool's answer)" "$work/run/JWC_TEMP.TXT"
{ printf '%s' "$bom"; cat "$work/clipboard.txt"; } >"$work/expected"
if cmp -s "$work/expected" "$work/run/JWC_TEMP.TXT"; then
  echo "=> the answer is the clipboard text byte for byte, after the UTF-8 byte-order mark"
elif grep -qF "$no_data_comment" "$work/run/JWC_TEMP.TXT"; then
  fail "the tool found no text on the clipboard of $DISPLAY, although xclip had handed it" \
    "over ($no_data_meaning)"
else
  fail "the answer differs from the clipboard text"
fi
show "kt53.dat (window placement kept beside the tool)" "$work/run/kt53.dat"

echo
echo "== No display, so the clipboard holds no text"
mkdir "$work/nodata"
cp "$exe" "$work/nodata/kt53"
host_file "$work/nodata/JWC_TEMP.TXT"
(cd "$work/nodata" && env -u DISPLAY LANG=C.UTF-8 ./kt53)
show "JWC_TEMP.TXT after (the no-data comment)" "$work/nodata/JWC_TEMP.TXT"
grep -qF "$no_data_comment" "$work/nodata/JWC_TEMP.TXT" || fail "the answer holds no no-data comment"
echo "=> $no_data_meaning"
