#!/usr/bin/env bash
# Runs the Windows build of the tool under Wine the way the host does: each case in a fresh
# folder holding a copy of kt53.exe and JWC_TEMP.TXT, the clipboard set through xclip on a
# private Xvfb display, the ANSI code page 932 (Japanese locale). Then runs the window test
# program inside a Wine virtual desktop and keeps a screenshot of the form.
#
# Usage: run-e2e.sh BUILD_DIR | PATH/TO/kt53.exe
#   BUILD_DIR is the Windows build folder (kt53.exe under app/win32). The test programs
#   kt53_services_test.exe and kt53_window_test.exe are taken from beside kt53.exe. The
#   screenshot and the test programs' reports go to wine-e2e/ beside kt53.exe.
# Needs: wine64, Xvfb, xclip, ImageMagick, x86_64-w64-mingw32-objdump, fonts-ipafont-gothic.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR | PATH/TO/kt53.exe" >&2
  exit 2
fi
if [ -d "$1" ]; then
  exe=$(readlink -f "$1/app/win32/kt53.exe")
else
  exe=$(readlink -f "$1")
fi
if [ ! -f "$exe" ]; then
  echo "kt53.exe not found: $1" >&2
  exit 2
fi
window_test="$(dirname "$exe")/kt53_window_test.exe"
services_test="$(dirname "$exe")/kt53_services_test.exe"
artifacts="$(dirname "$exe")/wine-e2e"
mkdir -p "$artifacts"

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
for tool in "$wine" "$wineserver" Xvfb xclip import convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "missing tool: $tool (see tools/setup.sh)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
passed=0
failed=0
xvfb_pid=
clip_pid=

cleanup() {
  [ -n "$clip_pid" ] && kill "$clip_pid" 2>/dev/null
  if [ -d "$work/prefix" ]; then
    WINEPREFIX="$work/prefix" "$wineserver" -k >/dev/null 2>&1
    WINEPREFIX="$work/prefix" "$wineserver" -w >/dev/null 2>&1
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

pass() {
  echo "ok   $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL $1"
  shift
  for line in "$@"; do echo "  $line"; done
  failed=$((failed + 1))
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# check NAME EXPECTED_FILE ACTUAL_FILE
check() {
  if cmp -s "$2" "$3"; then
    pass "$1"
  else
    fail "$1" "expected: $(head -c 96 "$2" | xxd -p | tr -d '\n')" \
      "actual:   $(head -c 96 "$3" 2>/dev/null | xxd -p | tr -d '\n')"
  fi
}

# The executable stands alone: no DLL of its own beside it, only the system's.
system_dlls=" kernel32.dll user32.dll gdi32.dll comctl32.dll msvcrt.dll shell32.dll advapi32.dll \
ole32.dll oleaut32.dll uxtheme.dll ucrtbase.dll ntdll.dll comdlg32.dll shlwapi.dll version.dll "
if [ -z "$objdump" ]; then
  fail "imports only Windows system DLLs" "x86_64-w64-mingw32-objdump not found"
else
  headers=$("$objdump" -p "$exe")
  dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
  foreign=
  for d in $dlls; do
    case "$system_dlls" in *" $d "*) ;; *) foreign="$foreign $d" ;; esac
  done
  if [ -n "$dlls" ] && [ -z "$foreign" ]; then
    pass "imports only Windows system DLLs ($(echo $dlls))"
  else
    fail "imports only Windows system DLLs" "not a system DLL:${foreign:- (no imports found)}"
  fi
  if grep -q 'Subsystem.*Windows GUI' <<<"$headers"; then
    pass "Windows GUI subsystem"
  else
    fail "Windows GUI subsystem"
  fi
fi
if grep -q 'requestedExecutionLevel level="asInvoker"' "$exe" &&
  grep -q 'Microsoft.Windows.Common-Controls' "$exe"; then
  pass "manifest: asInvoker, common controls 6"
else
  fail "manifest: asInvoker, common controls 6"
fi
# has_utf16 TEXT: the executable holds TEXT in UTF-16LE (version strings are stored so).
has_utf16() {
  LC_ALL=C grep -qaP "$(printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | xxd -p | tr -d '\n' |
    sed 's/../\\x&/g')" "$exe"
}
if has_utf16 FileDescription && has_utf16 'kt53 - クリップボードから座標ファイル'; then
  pass "version information with the Japanese description"
else
  fail "version information with the Japanese description"
fi

# Wine takes its ANSI code page from the locale: ja_JP.UTF-8 gives 932. Without the
# system's locale, a private copy serves.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  mkdir -p "$work/locale"
  if localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" >/dev/null 2>&1; then
    export LOCPATH="$work/locale"
  else
    fail "Japanese locale available" "localedef -i ja_JP -f UTF-8 failed"
    finish
  fi
fi

# A private X server: the clipboard lives there, and the window test draws there.
display=
for n in $(seq 151 250); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
sleep 0.2

export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Every Wine call has its own output redirected: Wine's background processes must not
# hold the caller's pipe open.
wine_ja() { LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$@" </dev/null >>"$work/wine.log" 2>&1; }

# One persistent server for the whole run: later starts then take about a second.
wine_ja "$wineserver" -p
wine_ja timeout 300 "$wine" wineboot -i
# Wine's own fonts (Tahoma among them) are not always found in a fresh prefix; put them
# into its Fonts folder. The IPA Gothic font stands in for the Japanese UI font that
# Windows links to Tahoma.
fonts_dir="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts_dir"
for d in /usr/share/wine/fonts /usr/lib/wine/fonts /usr/share/wine/wine/fonts; do
  [ -d "$d" ] && cp -n "$d"/*.ttf "$fonts_dir"/ 2>/dev/null
done
wine_ja timeout 120 "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /t REG_SZ \
  /d IPAGothic /f

bom=$'\xef\xbb\xbf'
nodata_utf8="h#クリップボード内にデータがありません。"$'\r\n'
printf '%s' "$nodata_utf8" | iconv -f UTF-8 -t CP932 >"$work/nodata.cp932"
printf '%s%s' "$bom" "$nodata_utf8" >"$work/nodata.utf8"

# set_clipboard FILE [TARGET]: the file's bytes become the clipboard's content, owned by
# an xclip process of our own; "none" leaves the clipboard without owner.
set_clipboard() {
  if [ -n "$clip_pid" ]; then
    kill "$clip_pid" 2>/dev/null
    wait "$clip_pid" 2>/dev/null
    clip_pid=
  fi
  [ "$1" = none ] && return
  xclip -selection clipboard -quiet -t "${2:-UTF8_STRING}" -i "$1" >/dev/null 2>&1 &
  clip_pid=$!
  # Wait until the selection is served.
  for _ in $(seq 50); do
    xclip -selection clipboard -o -t TARGETS >/dev/null 2>&1 && break
    sleep 0.1
  done
}

# new_case NAME [HOST]: a fresh folder with a copy of the tool and, depending on HOST,
# JWC_TEMP.TXT with the UTF-8 mark ("utf8", the default), in CP932 ("ansi") or none.
new_case() {
  dir="$work/cases/$1"
  mkdir -p "$dir"
  cp "$exe" "$dir/kt53.exe"
  case "${2:-utf8}" in
    utf8) printf '%shq\r\nhd\r\n' "$bom" >"$dir/JWC_TEMP.TXT" ;;
    ansi) printf 'file=図面.zumen\r\nhq\r\n' | iconv -f UTF-8 -t CP932 >"$dir/JWC_TEMP.TXT" ;;
    none) ;;
  esac
}

# run_tool NAME: runs the copy in $dir to its end; a hang or a crash is a failure.
run_tool() {
  (cd "$dir" && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 timeout 120 "$wine" ./kt53.exe \
    </dev/null >>"$work/wine.log" 2>&1)
  local rc=$?
  local extra
  extra=$(cd "$dir" && ls -A | grep -v -x -e kt53.exe -e JWC_TEMP.TXT -e kt53.dat)
  if [ "$rc" -ne 0 ]; then
    fail "$1: the tool ends normally" "exit code $rc"
  elif [ -n "$extra" ]; then
    fail "$1: no temporary file is left" "left: $extra"
  fi
}

# clip_case NAME TEXT_FILE DESCRIPTION: the clipboard holds the file's bytes as text.
clip_case() {
  new_case "$1"
  set_clipboard "$2"
  run_tool "$1"
  { printf '%s' "$bom"; cat "$2"; } >"$work/expected"
  check "$3" "$work/expected" "$dir/JWC_TEMP.TXT"
}

# nodata_case NAME HOST EXPECTED DESCRIPTION: the clipboard as set before; no data.
nodata_case() {
  new_case "$1" "$2"
  run_tool "$1"
  check "$4" "$3" "$dir/JWC_TEMP.TXT"
}

printf '1 2 3 4\r\n' >"$work/crlf.txt"
clip_case crlf "$work/crlf.txt" "clipboard line with CR LF arrives exactly, after the UTF-8 mark"
printf 'ci 0 0 5\r\n0 0 10 10' >"$work/nofinal.txt"
clip_case nofinal "$work/nofinal.txt" "text without a final line break stays without one"
printf 'ch 0 0 1 0 "日本語のテキスト 𠀋\r\nlg3\r\n' >"$work/japanese.txt"
clip_case japanese "$work/japanese.txt" "Japanese text and a surrogate pair arrive intact"
awk 'BEGIN { for (i = 0; i < 40000; i++) printf "%d.5 %d.25 %d 7\r\n", i, i, i + 1 }' \
  >"$work/large.txt"
clip_case large "$work/large.txt" \
  "a $(($(stat -c %s "$work/large.txt") / 1024)) KiB text arrives whole"

: >"$work/empty.txt"
set_clipboard "$work/empty.txt"
nodata_case empty-utf8 utf8 "$work/nodata.utf8" "empty clipboard text, UTF-8 host: UTF-8 comment"
printf ' \t\r\n\xe3\x80\x80 \n\t' >"$work/blanks.txt"
set_clipboard "$work/blanks.txt"
nodata_case blanks-utf8 utf8 "$work/nodata.utf8" \
  "blanks, ideographic spaces, tabs and breaks only, UTF-8 host: UTF-8 comment"
nodata_case blanks-ansi ansi "$work/nodata.cp932" \
  "blanks only, host without mark: CP932 comment with CR LF, no mark"
nodata_case blanks-nohost none "$work/nodata.cp932" "blanks only, no host file: CP932 comment"
set_clipboard none
nodata_case noowner-ansi ansi "$work/nodata.cp932" \
  "clipboard without owner, host without mark: CP932 comment"
printf '\x89PNG\r\n\x1a\n' >"$work/picture.bin"
set_clipboard "$work/picture.bin" image/png
nodata_case picture-utf8 utf8 "$work/nodata.utf8" "a picture only on the clipboard: the comment"
printf '\xff\xfeh\x00q\x00\r\x00\n\x00' >"$work/utf16host"
new_case utf16-host none
cp "$work/utf16host" "$dir/JWC_TEMP.TXT"
run_tool utf16-host
check "UTF-16 host file: comment in CP932" "$work/nodata.cp932" "$dir/JWC_TEMP.TXT"

# Placement file: four lines in UTF-8 with the mark, CR LF after each.
# placement_case NAME CONTENT EXPECTED DESCRIPTION (CONTENT "none": no placement file)
placement_case() {
  new_case "$1"
  [ "$2" != none ] && printf '%s' "$2" >"$dir/kt53.dat"
  run_tool "$1"
  printf '%s' "$3" >"$work/expected"
  check "$4" "$work/expected" "$dir/kt53.dat"
}
set_clipboard "$work/crlf.txt"
placement_case place-restore "${bom}100"$'\r\n'"200"$'\r\n'"400"$'\r\n'"300"$'\r\n' \
  "${bom}100"$'\r\n'"200"$'\r\n'"400"$'\r\n'"300"$'\r\n' \
  "placement 100/200/400/300 is restored and written back unchanged"
placement_case place-letters "${bom}100"$'\r\n'"abc"$'\r\n'"400"$'\r\n'"300"$'\r\n' \
  "${bom}100"$'\r\n'"0"$'\r\n'"400"$'\r\n'"300"$'\r\n' "letters on line 2 give a top edge of 0"
placement_case place-short "${bom}100"$'\r\n'"200" \
  "${bom}100"$'\r\n'"200"$'\r\n'"320"$'\r\n'"240"$'\r\n' \
  "a placement file of two lines keeps width 320 and height 240"
placement_case place-none none "${bom}50"$'\r\n'"50"$'\r\n'"320"$'\r\n'"240"$'\r\n' \
  "no placement file: 50/50/320/240 is created"

# A folder whose name holds Japanese characters: paths go through the wide APIs.
jp_case() {
  dir="$work/cases/座標ファイル 変換/$1"
  mkdir -p "$dir"
  cp "$exe" "$dir/kt53.exe"
}
jp_case clip
printf '%shq\r\n' "$bom" >"$dir/JWC_TEMP.TXT"
set_clipboard "$work/japanese.txt"
run_tool jp-clip
{ printf '%s' "$bom"; cat "$work/japanese.txt"; } >"$work/expected"
check "Japanese folder name: clipboard text arrives" "$work/expected" "$dir/JWC_TEMP.TXT"
printf '%s50\r\n50\r\n320\r\n240\r\n' "$bom" >"$work/expected"
check "Japanese folder name: placement file created" "$work/expected" "$dir/kt53.dat"
jp_case nodata
printf 'hq\r\n' >"$dir/JWC_TEMP.TXT"
printf '%s100\r\n200\r\n400\r\n300\r\n' "$bom" >"$dir/kt53.dat"
set_clipboard "$work/blanks.txt"
run_tool jp-nodata
check "Japanese folder name: CP932 comment" "$work/nodata.cp932" "$dir/JWC_TEMP.TXT"
printf '%s100\r\n200\r\n400\r\n300\r\n' "$bom" >"$work/expected"
check "Japanese folder name: placement restored and kept" "$work/expected" "$dir/kt53.dat"
set_clipboard none

# An example tool built on the installed helpers finds the host's file beside its executable
# (a Japanese folder, started from another one) and answers it as the POSIX build does.
move_all="$(dirname "$exe")/../../examples/move_all.exe"
examples_data="$(dirname "$(readlink -f "$0")")/../../examples/testdata"
if [ -f "$move_all" ]; then
  dir="$work/cases/座標ファイル 変換/move"
  mkdir -p "$dir"
  cp "$move_all" "$dir/move_all.exe"
  cp "$examples_data/tools_in.txt" "$dir/JWC_TEMP.TXT"
  (cd "$work" && wine_ja timeout 120 "$wine" "$dir/move_all.exe" 10 -2.5)
  check "move_all.exe answers the file beside it" "$examples_data/move_all_out.txt" \
    "$dir/JWC_TEMP.TXT"
fi

# tidy.exe run as a tool author tries it: through the POSIX kt53-run (which finds Wine by
# itself) and through the Windows kt53-run.exe under Wine, on the package's sample host file;
# both answers are the POSIX build's, checked by hand.
tidy="$(dirname "$exe")/../../examples/tidy.exe"
run_exe="$(dirname "$exe")/../run/kt53-run.exe"
posix_run="$(dirname "$(dirname "$(dirname "$(dirname "$exe")")")")/posix/app/run/kt53-run"
posix_view="$(dirname "$posix_run")/../view/kt53-view"
sample="$(dirname "$(readlink -f "$0")")/../../share/sample_host.txt"
if [ -f "$tidy" ] && [ -x "$posix_run" ]; then
  rm -f "$work/tidy.posix-run"
  (cd "$work" && wine_ja timeout 120 "$posix_run" "$tidy" "$sample" -o "$work/tidy.posix-run")
  check "tidy.exe through kt53-run answers as on POSIX" "$examples_data/tidy_out.txt" \
    "$work/tidy.posix-run"
fi
if [ -f "$tidy" ] && [ -f "$run_exe" ]; then
  cp "$sample" "$work/sample_host.txt"
  cp "$tidy" "$work/tidy.exe"
  rm -f "$work/tidy.win-run"
  (cd "$work" && wine_ja timeout 120 "$wine" "$run_exe" tidy.exe sample_host.txt -o tidy.win-run)
  check "tidy.exe through kt53-run.exe answers as on POSIX" "$examples_data/tidy_out.txt" \
    "$work/tidy.win-run"
fi

# rotate.exe, a tool on the transforms, through the POSIX kt53-run and through kt53-run.exe
# under Wine on the sample host file: the POSIX build's answer, checked by hand.
rotate="$(dirname "$exe")/../../examples/rotate.exe"
if [ -f "$rotate" ] && [ -x "$posix_run" ]; then
  rm -f "$work/rotate.posix-run"
  (cd "$work" && wine_ja timeout 120 "$posix_run" "$rotate" "$sample" -o "$work/rotate.posix-run" \
    -- 180 100 0)
  check "rotate.exe through kt53-run answers as on POSIX" \
    "$examples_data/rotate_sample_out.txt" "$work/rotate.posix-run"
fi
if [ -f "$rotate" ] && [ -f "$run_exe" ]; then
  cp "$sample" "$work/sample_host.txt"
  cp "$rotate" "$work/rotate.exe"
  rm -f "$work/rotate.win-run"
  (cd "$work" && wine_ja timeout 120 "$wine" "$run_exe" rotate.exe sample_host.txt \
    -o rotate.win-run -- 180 100 0)
  check "rotate.exe through kt53-run.exe answers as on POSIX" \
    "$examples_data/rotate_sample_out.txt" "$work/rotate.win-run"
fi

# kt53-run and a Windows tool with a DLL of its own beside it (tests/run/dll_tool.c): both
# kt53-runs bring the DLL along; without it, Wine's or Windows' failure to load the tool is
# "cannot run" (121), said without Wine's own noise; --code-page 932 runs the tool under Wine
# in code page 932 whatever the caller's locale.
run_src="$(dirname "$(readlink -f "$0")")/../run"
mingw_gcc=$(command -v x86_64-w64-mingw32-gcc || true)
if [ -n "$mingw_gcc" ] && [ -x "$posix_run" ]; then
  dll_dir="$work/dll-tool"
  mkdir -p "$dll_dir/alone"
  "$mingw_gcc" -shared -o "$dll_dir/dll_lib.dll" "$run_src/dll_lib.c" \
    -Wl,--out-implib,"$dll_dir/libdll_lib.a" &&
    "$mingw_gcc" -municode -o "$dll_dir/dll_tool.exe" "$run_src/dll_tool.c" -L"$dll_dir" -ldll_lib
  cp "$dll_dir/dll_tool.exe" "$dll_dir/alone/"
  cp "$sample" "$dll_dir/host.txt"
  printf 'h#from the DLL\r\n' >"$dll_dir/expected"
  (cd "$dll_dir" && timeout 120 "$posix_run" dll_tool.exe host.txt -o posix.txt \
    </dev/null 2>>"$work/wine.log")
  check "a tool with its DLL beside it through kt53-run" "$dll_dir/expected" "$dll_dir/posix.txt"
  rc=0
  (cd "$dll_dir" && env -u WINEDEBUG timeout 120 "$posix_run" alone/dll_tool.exe host.txt \
    -o alone.txt </dev/null 2>"$dll_dir/alone.err") || rc=$?
  if [ "$rc" -eq 121 ] && grep -q "Wine could not start it" "$dll_dir/alone.err" &&
    ! grep -q "err:" "$dll_dir/alone.err" && [ ! -e "$dll_dir/alone.txt" ]; then
    pass "a tool without its DLL: kt53-run says Wine cannot run it (121), Wine kept quiet"
  else
    fail "a tool without its DLL through kt53-run" "exit $rc" "$(head -c 400 "$dll_dir/alone.err")"
  fi
  printf 'h#acp 932\r\n' >"$dll_dir/acp.expected"
  # 932 however it is named: the option, its value spelt with a leading zero, the variable.
  for named in "--code-page 932" "--code-page 0932" "KT53_CODE_PAGE=932" "KT53_CODE_PAGE=0932"; do
    rm -f "$dll_dir/acp.txt"
    option=()
    variable=()
    case $named in
      --*) read -ra option <<<"$named" ;;
      *) variable=("$named") ;;
    esac
    (cd "$dll_dir" && env LANG=C LC_ALL=C "${variable[@]}" timeout 120 "$posix_run" \
      dll_tool.exe host.txt "${option[@]}" -o acp.txt -- acp </dev/null 2>>"$work/wine.log")
    check "kt53-run with $named runs a Windows tool in code page 932" \
      "$dll_dir/acp.expected" "$dll_dir/acp.txt"
  done
  # Standard input that never ends (a FIFO opened for both ends): a tool that waits for Enter
  # must read the null device instead, or it would wait out the time limit.
  mkfifo "$dll_dir/never"
  (cd "$dll_dir" && timeout 120 "$posix_run" dll_tool.exe host.txt --timeout 60 -o enter.txt \
    -- enter <>"$dll_dir/never" 2>>"$work/wine.log")
  check "a Windows tool that waits for Enter reads the null device under kt53-run" \
    "$dll_dir/expected" "$dll_dir/enter.txt"
  # A Windows tool that answers in its current folder, not beside its executable, is caught.
  rc=0
  (cd "$dll_dir" && timeout 120 "$posix_run" dll_tool.exe host.txt -o cwd.txt -- cwd \
    </dev/null 2>"$dll_dir/cwd.err") || rc=$?
  if [ "$rc" -eq 119 ] && grep -q "in its current folder" "$dll_dir/cwd.err"; then
    pass "a Windows tool that answers in its current folder: kt53-run says so (119)"
  else
    fail "a Windows tool that answers in its current folder" "exit $rc" "$(cat "$dll_dir/cwd.err")"
  fi
  # A detached child left running by the tool (it cannot break away from a job) is ended
  # with the run, under both kt53-runs.
  sleepers() { ps -eo stat=,args= | awk '$1 !~ /^Z/ && /dll_tool\.exe sleep/' | wc -l; }
  (cd "$dll_dir" && timeout 120 "$posix_run" dll_tool.exe host.txt -o spawn.txt -- spawn \
    </dev/null 2>>"$work/wine.log")
  if [ -s "$dll_dir/spawn.txt" ] && [ "$(sleepers)" -eq 0 ]; then
    pass "nothing a Windows tool started outlives kt53-run"
  else
    fail "nothing a Windows tool started outlives kt53-run" "$(sleepers) left running"
  fi
  if [ -f "$run_exe" ]; then
    (cd "$dll_dir" && wine_ja timeout 120 "$wine" "$run_exe" dll_tool.exe host.txt \
      -o spawn-win.txt -- spawn)
    if [ -s "$dll_dir/spawn-win.txt" ] && [ "$(sleepers)" -eq 0 ]; then
      pass "nothing a Windows tool started outlives kt53-run.exe (its job)"
    else
      fail "nothing a Windows tool started outlives kt53-run.exe" "$(sleepers) left running"
    fi
    # Closed and failing standard streams: the answer still printed with standard error
    # closed; a closed or full standard output is "not written" (125).
    (cd "$dll_dir" && timeout 120 "$wine" "$run_exe" dll_tool.exe host.txt </dev/null \
      2>&- >"$dll_dir/no-stderr.txt")
    check "kt53-run.exe with standard error closed prints the answer" "$dll_dir/expected" \
      "$dll_dir/no-stderr.txt"
    for out in closed full; do
      rc=0
      if [ $out = closed ]; then
        (cd "$dll_dir" && timeout 120 "$wine" "$run_exe" dll_tool.exe host.txt </dev/null \
          >&- 2>>"$work/wine.log") || rc=$?
      else
        (cd "$dll_dir" && timeout 120 "$wine" "$run_exe" dll_tool.exe host.txt </dev/null \
          >/dev/full 2>>"$work/wine.log") || rc=$?
      fi
      if [ "$rc" -eq 125 ]; then
        pass "kt53-run.exe with standard output $out: the answer was not written (125)"
      else
        fail "kt53-run.exe with standard output $out" "exit $rc, want 125"
      fi
    done
    (cd "$dll_dir" && timeout 120 "$wine" "$run_exe" dll_tool.exe host.txt --timeout 60 \
      -o enter-win.txt -- enter <>"$dll_dir/never" >>"$work/wine.log" 2>&1)
    check "a Windows tool that waits for Enter reads the null device under kt53-run.exe" \
      "$dll_dir/expected" "$dll_dir/enter-win.txt"
    (cd "$dll_dir" && wine_ja timeout 120 "$wine" "$run_exe" dll_tool.exe host.txt -o win.txt)
    check "a tool with its DLL beside it through kt53-run.exe" "$dll_dir/expected" \
      "$dll_dir/win.txt"
    rc=0
    (cd "$dll_dir" && timeout 120 "$wine" "$run_exe" alone/dll_tool.exe host.txt \
      -o alone-win.txt </dev/null >"$dll_dir/alone-win.err" 2>&1) || rc=$?
    if [ "$rc" -eq 121 ] && grep -q "Windows could not load it (status 0xC0000135" \
      "$dll_dir/alone-win.err"; then
      pass "a tool without its DLL: kt53-run.exe says Windows cannot load it (121)"
    else
      fail "a tool without its DLL through kt53-run.exe" "exit $rc" \
        "$(head -c 400 "$dll_dir/alone-win.err")"
    fi
    # A long tool name, no -o: 80 Japanese characters are 84 UTF-16 units but 244 bytes of
    # UTF-8, and the copy kept for the checker lies on the POSIX file system under Wine, so its
    # name must fit 255 bytes too. A name whose copy would pass MAX_PATH is refused, saying so.
    long_tool="$(printf '\xE6\x97\xA5%.0s' $(seq 80)).exe"
    cp "$dll_dir/dll_tool.exe" "$dll_dir/$long_tool"
    rc=0
    (cd "$dll_dir" && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 timeout 120 "$wine" "$run_exe" \
      "$long_tool" host.txt --no-summary </dev/null >"$dll_dir/long.txt" 2>"$dll_dir/long.err") ||
      rc=$?
    if [ "$rc" -eq 0 ] && cmp -s "$dll_dir/expected" "$dll_dir/long.txt" &&
      ! grep -q "not written" "$dll_dir/long.err"; then
      pass "kt53-run.exe prints the answer of a tool of 80 Japanese characters"
    else
      fail "kt53-run.exe and a tool of 80 Japanese characters" "exit $rc" \
        "$(head -c 400 "$dll_dir/long.err")"
    fi
    too_long="$(printf 'a%.0s' $(seq 240)).exe"
    cp "$dll_dir/dll_tool.exe" "$dll_dir/$too_long"
    rc=0
    (cd "$dll_dir" && timeout 120 "$wine" "$run_exe" "$too_long" host.txt </dev/null \
      >"$dll_dir/too-long.txt" 2>"$dll_dir/too-long.err") || rc=$?
    if [ "$rc" -eq 121 ] && grep -q "MAX_PATH" "$dll_dir/too-long.err" &&
      [ ! -s "$dll_dir/too-long.txt" ]; then
      pass "kt53-run.exe refuses a tool whose copy would pass MAX_PATH, naming the limit (121)"
    else
      fail "kt53-run.exe and a tool of 240 characters" "exit $rc" \
        "$(head -c 400 "$dll_dir/too-long.err")"
    fi
  fi
fi

# A host file large enough for the reader's second thread (4 MiB and more): the Windows
# kt53-dump counts what the POSIX one counts, so the threaded read works there too.
dump_exe="$(dirname "$exe")/../dump/kt53-dump.exe"
posix_dump="$(dirname "$(dirname "$(dirname "$(dirname "$exe")")")")/posix/app/dump/kt53-dump"
if [ -f "$dump_exe" ] && [ -x "$posix_dump" ]; then
  big="$work/big.txt"
  {
    printf '\xEF\xBB\xBF'
    body=$(tail -c +4 "$examples_data/tools_in.txt")
    for _ in $(seq 12000); do printf '%s\n' "$body"; done
  } >"$big"
  counts() { sed -n '/^counts:/,/^  layers:/p' | tr -d '\r'; }
  "$posix_dump" "$big" | counts >"$work/big.expected"
  (cd "$work" && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 timeout 300 "$wine" "$dump_exe" big.txt \
    </dev/null 2>>"$work/wine.log") | counts >"$work/big.actual"
  if [ "$(stat -c %s "$big")" -ge $((4 << 20)) ] && [ -s "$work/big.expected" ]; then
    check "a host file of $(($(stat -c %s "$big") >> 20)) MiB reads alike on both builds" \
      "$work/big.expected" "$work/big.actual"
  else
    fail "a large host file: the test file is too small or the POSIX dump printed no counts"
  fi
fi

# kt53-view.exe draws a host file in the code page (CP932) as a UTF-8 page; kt53-check.exe
# reads the tool's answers above, in CP932 and in UTF-8, and finds them clean.
view_exe="$(dirname "$exe")/../view/kt53-view.exe"
if [ -f "$view_exe" ]; then
  printf 'lg0\r\nlgn平面\r\nly1\r\nlyn外形\r\nch 0 0 1 0 "日本語の文字\r\nci 0 0 5\r\n' |
    iconv -f UTF-8 -t CP932 >"$work/host-cp932.txt"
  (cd "$work" && wine_ja timeout 120 "$wine" "$view_exe" host-cp932.txt -o page.html)
  cp "$work/page.html" "$artifacts/page-cp932.html" 2>/dev/null
  # The page packs its data, so it is held against the POSIX viewer's page of the same file,
  # whose texts the POSIX page tests find in Chromium.
  (cd "$work" && "$posix_view" --code-page 932 host-cp932.txt -o page.posix.html)
  if [ -s "$work/page.html" ] && cmp -s "$work/page.posix.html" "$work/page.html"; then
    pass "kt53-view.exe writes the page of a CP932 host file"
  else
    fail "kt53-view.exe writes the page of a CP932 host file" "see $artifacts/page-cp932.html"
  fi
fi
check_exe="$(dirname "$exe")/../check/kt53-check.exe"
if [ -f "$check_exe" ]; then
  if (cd "$work/cases" && wine_ja timeout 120 "$wine" "$check_exe" crlf/JWC_TEMP.TXT \
    japanese/JWC_TEMP.TXT blanks-utf8/JWC_TEMP.TXT blanks-ansi/JWC_TEMP.TXT utf16-host/JWC_TEMP.TXT); then
    pass "kt53-check.exe finds the answers clean"
  else
    fail "kt53-check.exe finds the answers clean" "see $work/wine.log"
  fi
fi

# The CP932 host file and answer of the POSIX code-page test, read by the Windows programs:
# in the Japanese locale by the system's code page 932, in another locale by --code-page 932
# or KT53_CODE_PAGE; every dump is the POSIX one, every check clean, the page in Japanese.
cp_data="$(dirname "$(readlink -f "$0")")/../data/codepage"
if [ -f "$dump_exe" ] && [ -f "$check_exe" ] && [ -f "$view_exe" ]; then
  cp_dir="$work/codepage"
  mkdir -p "$cp_dir"
  cp "$cp_data/host.txt" "$cp_data/answer.txt" "$cp_dir/"
  # wine_in LOCALE PROGRAM ARGS...: standard output kept, without Windows line ends
  wine_in() {
    local loc=$1
    shift
    (cd "$cp_dir" && LANG=$loc LC_ALL=$loc timeout 120 "$wine" "$@" </dev/null \
      2>>"$work/wine.log") | tr -d '\r'
    return "${PIPESTATUS[0]}"
  }
  wine_in ja_JP.UTF-8 "$dump_exe" host.txt >"$cp_dir/ja.dump"
  check "kt53-dump.exe in code page 932 dumps the CP932 host file as on POSIX" \
    "$cp_data/host.expected.txt" "$cp_dir/ja.dump"
  wine_in C.UTF-8 "$dump_exe" --code-page 932 host.txt >"$cp_dir/option.dump"
  check "kt53-dump.exe --code-page 932 in another code page dumps it as on POSIX" \
    "$cp_data/host.expected.txt" "$cp_dir/option.dump"
  KT53_CODE_PAGE=932 wine_in C.UTF-8 "$dump_exe" host.txt >"$cp_dir/env.dump"
  check "kt53-dump.exe with KT53_CODE_PAGE=932 dumps it as on POSIX" \
    "$cp_data/host.expected.txt" "$cp_dir/env.dump"
  wine_in C.UTF-8 "$dump_exe" host.txt >"$cp_dir/other.dump"
  if ! cmp -s "$cp_data/host.expected.txt" "$cp_dir/other.dump"; then
    pass "kt53-dump.exe without a code page reads it in the system's other code page"
  else
    fail "kt53-dump.exe without a code page reads it in the system's other code page"
  fi
  for how in "ja_JP.UTF-8" "C.UTF-8 --code-page 932"; do
    # shellcheck disable=SC2086
    wine_in ${how%% *} "$check_exe" ${how#*.UTF-8} answer.txt >"$cp_dir/check.out"
    rc=$?
    if [ "$rc" -eq 0 ] && [ ! -s "$cp_dir/check.out" ]; then
      pass "kt53-check.exe ($how) is clean on the CP932 answer"
    else
      fail "kt53-check.exe ($how) is clean on the CP932 answer" "exit $rc" \
        "$(cat "$cp_dir/check.out")"
    fi
  done
  # Read in a code page it is not written in (UTF-8 here), each program says so on standard
  # error: how many bytes did not decode, the first line holding one, the option that reads it.
  while IFS='|' read -r name file line args; do
    [ -n "$name" ] || continue # kt53-run's line, in a build without the examples
    # shellcheck disable=SC2086
    (cd "$cp_dir" && KT53_CODE_PAGE=65001 LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout 120 "$wine" \
      "$(dirname "$exe")/../$name/kt53-$name.exe" $args </dev/null >/dev/null 2>"$cp_dir/hint.err")
    if tr -d '\r' <"$cp_dir/hint.err" | grep -q "^kt53-$name: $file: [0-9]* bytes are not UTF-8 (the first in line $line); they read as code page 932: --code-page 932\$"; then
      pass "kt53-$name.exe reading $file as UTF-8 names --code-page 932"
    else
      fail "kt53-$name.exe reading $file as UTF-8 names --code-page 932" "$(cat "$cp_dir/hint.err")"
    fi
  done <<CASES
dump|host.txt|1|host.txt
view|host.txt|1|host.txt -o hint.html
check|answer.txt|4|answer.txt
$([ -f "$move_all" ] && cp "$move_all" "$cp_dir/" && echo "run|host.txt|1|move_all.exe host.txt -o hint.txt -- 1 1")
CASES
  wine_in C.UTF-8 "$view_exe" --code-page 932 host.txt --answer answer.txt -o page.html
  cp "$cp_dir/page.html" "$artifacts/page-codepage.html" 2>/dev/null
  # The same page as the POSIX viewer's with the code page given, texts and names included.
  (cd "$cp_dir" && "$posix_view" --code-page 932 host.txt --answer answer.txt -o page.posix.html)
  if [ -s "$cp_dir/page.html" ] && cmp -s "$cp_dir/page.posix.html" "$cp_dir/page.html"; then
    pass "kt53-view.exe --code-page 932 in another code page shows the Japanese texts"
  else
    fail "kt53-view.exe --code-page 932 in another code page shows the Japanese texts" \
      "see $artifacts/page-codepage.html"
  fi
fi

# merge_report PREFIX FILE: the lines of a test program's report join this run's.
merge_report() {
  if [ -f "$2" ]; then
    while IFS= read -r line; do
      case "$line" in
        "ok   "*) pass "$1: ${line#ok   }" ;;
        "FAIL "*) fail "$1: ${line#FAIL }" ;;
      esac
    done < <(tr -d '\r' <"$2")
  fi
  grep -q 'passed, .* failed' "$2" 2>/dev/null || fail "$1 test ran to its end" "see $2"
}

for program in "$services_test" "$window_test"; do
  if [ ! -f "$program" ]; then
    fail "test program present" "not found: $program"
    finish
  fi
done

# The Win32 services on their own: files, code page, clipboard, Escape key.
sdir="$work/services"
mkdir -p "$sdir/dir"
cp "$services_test" "$sdir/"
echo target >"$sdir/target.txt"
ln -s target.txt "$sdir/link-file"
ln -s dir "$sdir/link-dir"
ln -s missing "$sdir/link-dangling"
(cd "$sdir" && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 timeout 120 "$wine" kt53_services_test.exe \
  report.txt </dev/null >>"$work/wine.log" 2>&1)
cp "$sdir/report.txt" "$artifacts/services-report.txt" 2>/dev/null
merge_report services "$sdir/report.txt"

# The window itself, inside a virtual desktop so that Wine draws the frame and caption.
wdir="$work/window"
mkdir -p "$wdir"
cp "$window_test" "$wdir/"
(cd "$wdir" && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 timeout 300 "$wine" explorer \
  /desktop=kt53,640x400 kt53_window_test.exe report.txt ready.txt go.txt \
  </dev/null >>"$work/wine.log" 2>&1) &
for _ in $(seq 600); do
  [ -s "$wdir/ready.txt" ] && break
  sleep 0.1
done
if [ -s "$wdir/ready.txt" ]; then
  sleep 0.5
  import -window root "$artifacts/window.png"
  read -r cl ct cr cb < <(tr -d '\r' <"$wdir/ready.txt")
  convert "$artifacts/window.png" -crop "$((cr + 3))x$((cb + 3))+0+0" +repage \
    "$artifacts/window-form.png"
  # pixel X Y: "r g b" of the screenshot at screen point X, Y.
  pixel() {
    convert "$artifacts/window.png" -format "%[pixel:p{$1,$2}]" info: |
      grep -o '[0-9]\+' | head -3 | tr '\n' ' ' | sed 's/ $//'
  }
  for probe in "label row:$((cl + 10)):$((ct + 88)):192 220 192" \
    "Panel2 beside the buttons:$((cl + 300)):$((ct + 117)):192 220 192" \
    "inside Memo1:$((cl + 150)):$((ct + 30)):255 255 255"; do
    IFS=: read -r what x y want <<<"$probe"
    got=$(pixel "$x" "$y")
    if [ "$got" = "$want" ]; then
      pass "screenshot colour, $what"
    else
      fail "screenshot colour, $what" "at $x,$y: got $got, want $want"
    fi
  done
fi
touch "$wdir/go.txt"
for _ in $(seq 1200); do
  grep -q 'passed, .* failed' "$wdir/report.txt" 2>/dev/null && break
  sleep 0.1
done
cp "$wdir/report.txt" "$artifacts/window-report.txt" 2>/dev/null
merge_report window "$wdir/report.txt"
[ -f "$artifacts/window.png" ] && echo "screenshot: $artifacts/window.png"

finish
