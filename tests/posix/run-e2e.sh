#!/usr/bin/env bash
# Runs the POSIX build of the tool the way the host does: in a folder with JWC_TEMP.TXT,
# with the clipboard set through xclip on a private Xvfb display. Usage: run-e2e.sh KT53
set -uo pipefail
exe=$(readlink -f "$1")
work=$(mktemp -d)
passed=0
failed=0
xvfb_pid=

cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

bom=$'\xef\xbb\xbf'
nodata_utf8="h#クリップボード内にデータがありません。"$'\r\n'

# check NAME EXPECTED_FILE ACTUAL_FILE
check() {
  if cmp -s "$2" "$3"; then
    echo "ok   $1"
    passed=$((passed + 1))
  else
    echo "FAIL $1"
    echo "  expected: $(head -c 120 "$2" | xxd -p | head -c 240)"
    echo "  actual:   $(head -c 120 "$3" 2>/dev/null | xxd -p | head -c 240)"
    failed=$((failed + 1))
  fi
}

# new_case NAME: a fresh folder holding a copy of the tool and a host file with the mark
new_case() {
  dir="$work/$1"
  mkdir -p "$dir"
  cp "$exe" "$dir/kt53"
  printf '%shq\r\n' "$bom" >"$dir/JWC_TEMP.TXT"
}

# Without a display there is no clipboard text: the no-data comment, and the placement file.
new_case headless
(cd "$dir" && env -u DISPLAY LANG=C.UTF-8 ./kt53)
printf '%s%s' "$bom" "$nodata_utf8" >"$work/expected"
check "no display gives the UTF-8 no-data comment" "$work/expected" "$dir/JWC_TEMP.TXT"
printf '%s50\r\n50\r\n320\r\n240\r\n' "$bom" >"$work/expected"
check "first run creates the placement file" "$work/expected" "$dir/kt53.dat"

# A private X server for the clipboard cases.
for n in $(seq 91 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  display=":$n"
  break
done
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done

# clip_case NAME EXPECTED_TEXT_FILE: the clipboard holds the file's bytes as text.
clip_case() {
  new_case "$1"
  xclip -selection clipboard -i "$2" 2>/dev/null
  (cd "$dir" && LANG=C.UTF-8 ./kt53)
  { printf '%s' "$bom"; cat "$2"; } >"$work/expected"
  check "$3" "$work/expected" "$dir/JWC_TEMP.TXT"
}

printf '1 2 3 4\r\n' >"$work/crlf.txt"
clip_case crlf "$work/crlf.txt" "clipboard line with CR LF arrives exactly"
printf 'ci 0 0 5\r\n0 0 10 10' >"$work/nofinal.txt"
clip_case nofinal "$work/nofinal.txt" "text without a final line break stays without one"
printf 'ch 0 0 1 0 "日本語のテキスト 𠀋\r\n' >"$work/japanese.txt"
clip_case japanese "$work/japanese.txt" "Japanese text and a surrogate pair arrive intact"
awk 'BEGIN { for (i = 0; i < 110000; i++) printf "%d.5 %d.25 %d 7\r\n", i, i, i + 1 }' \
  >"$work/large.txt"
clip_case large "$work/large.txt" "a $(($(stat -c %s "$work/large.txt") / 1024)) KiB text arrives whole (INCR transfer)"

new_case latin1
printf 'caf\xe9 1 2' | xclip -selection clipboard -t STRING -i 2>/dev/null
(cd "$dir" && LANG=C.UTF-8 ./kt53)
printf '%scaf\xc3\xa9 1 2' "$bom" >"$work/expected"
check "an owner offering only STRING (Latin-1) gives its text" "$work/expected" "$dir/JWC_TEMP.TXT"

new_case blanks
printf ' \t\r\n\xe3\x80\x80 \n' | xclip -selection clipboard -i 2>/dev/null
(cd "$dir" && LANG=C.UTF-8 ./kt53)
printf '%s%s' "$bom" "$nodata_utf8" >"$work/expected"
check "blanks, tabs, ideographic spaces and breaks only give the comment" \
  "$work/expected" "$dir/JWC_TEMP.TXT"

new_case picture
printf '\x89PNG\r\n' | xclip -selection clipboard -t image/png -i 2>/dev/null
(cd "$dir" && LANG=C.UTF-8 ./kt53)
check "a picture on the clipboard gives the comment" "$work/expected" "$dir/JWC_TEMP.TXT"

new_case placement
printf '%s100\r\n200\r\n400\r\n300\r\n' "$bom" >"$dir/kt53.dat"
cp "$dir/kt53.dat" "$work/expected"
(cd "$dir" && LANG=C.UTF-8 ./kt53)
check "placement file is restored and written back unchanged" "$work/expected" "$dir/kt53.dat"

# A folder whose name is not UTF-8: the tool answers in that very folder.
odd="$work/odd-"$'\xff\xfe'
mkdir -p "$odd"
cp "$exe" "$odd/kt53"
printf '%shq\r\n' "$bom" >"$odd/JWC_TEMP.TXT"
printf '1 2 3 4' | xclip -selection clipboard -i 2>/dev/null
(cd "$odd" && LANG=C.UTF-8 ./kt53)
printf '%s1 2 3 4' "$bom" >"$work/expected"
check "a folder name that is not UTF-8 is kept exactly" "$work/expected" "$odd/JWC_TEMP.TXT"

# A placement file of 100 GB (sparse): defaults, and the file is rewritten.
new_case hugedat
truncate -s 100G "$dir/kt53.dat"
(cd "$dir" && LANG=C.UTF-8 ./kt53)
printf '%s50\r\n50\r\n320\r\n240\r\n' "$bom" >"$work/expected"
check "a 100 GB placement file counts as absent and is rewritten" "$work/expected" "$dir/kt53.dat"

# Clipboard text with a NUL ends there.
new_case nul
printf '1 2\0003 4' | xclip -selection clipboard -i 2>/dev/null
(cd "$dir" && LANG=C.UTF-8 ./kt53)
printf '%s1 2' "$bom" >"$work/expected"
check "clipboard text ends at its first NUL" "$work/expected" "$dir/JWC_TEMP.TXT"

# A temporary a killed save left behind is removed by the next run.
new_case stale
printf 'part' >"$dir/.kt53-AbC123"
(cd "$dir" && LANG=C.UTF-8 ./kt53)
if [ ! -e "$dir/.kt53-AbC123" ]; then
  echo "ok   a temporary left by a killed save is removed"
  passed=$((passed + 1))
else
  echo "FAIL a temporary left by a killed save is removed"
  failed=$((failed + 1))
fi

# A signal while the tool waits for a silent clipboard owner: the host's file is removed, so
# the host never carries out its own entities again, and the tool ends by that signal.
owner="$(dirname "$exe")/tests/kt53_hostile_owner"
if [ -x "$owner" ]; then
  for sig in TERM INT HUP; do
    new_case "signal-$sig"
    "$owner" silent >"$dir/owner.out" &
    owner_pid=$!
    for _ in $(seq 50); do
      grep -q ready "$dir/owner.out" && break
      sleep 0.1
    done
    # A shell starts background jobs with SIGINT ignored; the host does not.
    (cd "$dir" && exec env --default-signal=INT LANG=C.UTF-8 ./kt53) &
    tool_pid=$!
    sleep 1
    kill -"$sig" "$tool_pid"
    wait "$tool_pid" 2>/dev/null
    rc=$?
    kill "$owner_pid" 2>/dev/null
    wait "$owner_pid" 2>/dev/null
    want=$((128 + $(kill -l "$sig")))
    if [ ! -e "$dir/JWC_TEMP.TXT" ] && [ "$rc" -eq "$want" ]; then
      echo "ok   SIG$sig during the paste removes the host's file (exit $rc)"
      passed=$((passed + 1))
    else
      echo "FAIL SIG$sig during the paste removes the host's file (exit $rc, want $want)"
      failed=$((failed + 1))
    fi
  done
else
  echo "FAIL the silent clipboard owner is not built: $owner"
  failed=$((failed + 1))
fi

# Every answer of a drawing passes kt53-check (the latin1 and nul cases hold odd text on purpose).
if "$(dirname "$exe")/app/check/kt53-check" "$work"/{headless,crlf,nofinal,japanese,large,blanks,picture}/JWC_TEMP.TXT; then echo "ok   kt53-check finds the answers clean"; passed=$((passed + 1)); else echo "FAIL kt53-check"; failed=$((failed + 1)); fi
# kt53-run streams an answer much larger than the memory it may use (a 1 GiB sparse file,
# 256 MiB of address space): every byte comes out, and the scratch folder goes.
run="$(dirname "$exe")/app/run/kt53-run"
if [ -x "$run" ]; then
  big_dir="$work/run-big"
  mkdir -p "$big_dir/tmp"
  printf '#!/bin/sh\ntruncate -s 1G "$(dirname "$0")/JWC_TEMP.TXT"\n' >"$big_dir/big.sh"
  printf '%shk 0\r\n' "$bom" >"$big_dir/host.txt"
  bytes=$( (ulimit -v 262144 && cd "$big_dir" && TMPDIR=tmp "$run" ./big.sh host.txt 2>"$big_dir/err") |
    wc -c)
  if [ "$bytes" -eq $((1 << 30)) ] && [ -z "$(ls -A "$big_dir/tmp")" ]; then
    echo "ok   kt53-run streams a 1 GiB answer in 256 MiB and removes its scratch folder"
    passed=$((passed + 1))
  else
    echo "FAIL kt53-run and a 1 GiB answer: $bytes bytes, left: $(ls -A "$big_dir/tmp")"
    head -c 300 "$big_dir/err"
    failed=$((failed + 1))
  fi
  # Address space cut from too little to start to enough: whatever the outcome (the loader
  # fails, a spawn fails, out of memory, the runtime aborts, or an answer), no scratch folder
  # stays. The limits that give each outcome vary by machine; the folder never does.
  printf '#!/bin/sh\nprintf "h#ok\\r\\n" >"$(dirname "$0")/JWC_TEMP.TXT"\n' >"$big_dir/small.sh"
  codes=
  for kib in $(seq 4000 40 9000); do
    rc=$( (ulimit -v "$kib" && cd "$big_dir" && TMPDIR=tmp "$run" ./small.sh host.txt \
      >/dev/null 2>&1; echo $?) 2>/dev/null)
    case " $codes " in *" $rc "*) ;; *) codes="$codes $rc" ;; esac
  done
  if [ -z "$(ls -A "$big_dir/tmp")" ]; then
    echo "ok   kt53-run leaves no scratch folder under any memory limit (exits:$codes)"
    passed=$((passed + 1))
  else
    echo "FAIL kt53-run left scratch folders under memory limits: $(ls -A "$big_dir/tmp")"
    failed=$((failed + 1))
  fi
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
