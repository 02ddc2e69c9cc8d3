#!/usr/bin/env bash
# A host file and an answer from a Japanese system (code page 932, no byte-order mark) on a
# machine whose locale is not Japanese: kt53-dump, kt53-check and kt53-view read them when
# told the code page, by --code-page or KT53_CODE_PAGE; an unknown code page is a usage
# error. kt53-view's page is opened in headless Chromium (Debian's), its texts read from the
# DOM, and a screenshot kept in BUILD_DIR/codepage-test/.
# Usage: run.sh BUILD_DIR
set -uo pipefail
build=$(readlink -f "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
data="$src/tests/data/codepage"
dump="$build/app/dump/kt53-dump"
check="$build/app/check/kt53-check"
view="$build/app/view/kt53-view"
out="$build/codepage-test"
rm -rf "$out"
mkdir -p "$out"
chrome=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chrome" ] || [ ! -x "$dump" ] || [ ! -x "$check" ] || [ ! -x "$view" ]; then
  echo "needs chromium (tools/setup.sh), kt53-dump, kt53-check and kt53-view in $build" >&2
  exit 1
fi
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
# same NAME EXPECTED ACTUAL
same() {
  if cmp -s "$2" "$3"; then ok "$1"; else bad "$1" "$(diff "$2" "$3" | head -20)"; fi
}

# The machine's own code set is UTF-8 here, whatever the caller's is.
export LC_ALL=C.UTF-8
unset KT53_CODE_PAGE
cp "$data/host.txt" "$data/answer.txt" "$out/"
cd "$out" || exit 1

"$dump" --code-page 932 host.txt >host.dump 2>dump.err
same "kt53-dump --code-page 932 reads the CP932 host file" "$data/host.expected.txt" host.dump
KT53_CODE_PAGE=932 "$dump" host.txt >host.env.dump 2>>dump.err
same "kt53-dump with KT53_CODE_PAGE=932 reads it alike" "$data/host.expected.txt" host.env.dump
KT53_CODE_PAGE=1252 "$dump" --code-page=932 host.txt >host.wins.dump 2>>dump.err
same "the option wins over KT53_CODE_PAGE" "$data/host.expected.txt" host.wins.dump
"$dump" --json --code-page 932 host.txt >host.json
if grep -q '"表示：ｶﾅ・全角＆記号①"' host.json && ! grep -q $'\xef\xbf\xbd' host.json; then
  ok "kt53-dump --json gives the Japanese texts"
else
  bad "kt53-dump --json gives the Japanese texts" "see $out/host.json"
fi
"$dump" host.txt >host.utf8.dump
if grep -q $'\xef\xbf\xbd' host.utf8.dump; then
  ok "without a code page the file is read in the locale's code set (U+FFFD)"
else
  bad "without a code page the file is read in the locale's code set (U+FFFD)"
fi

"$check" --code-page 932 answer.txt >check.out 2>&1
rc=$?
if [ $rc -eq 0 ] && [ ! -s check.out ]; then
  ok "kt53-check --code-page 932 is clean on the CP932 answer"
else
  bad "kt53-check --code-page 932 is clean on the CP932 answer" "exit $rc" "$(cat check.out)"
fi
"$check" answer.txt >check.utf8.out 2>check.utf8.err
rc=$?
if [ $rc -eq 1 ] && [ "$(cut -d: -f2 check.utf8.out | tr '\n' ' ')" = "4 5 7 " ]; then
  ok "read as UTF-8, the answer's three Japanese lines are findings"
else
  bad "read as UTF-8, the answer's three Japanese lines are findings" "exit $rc" \
    "$(cat check.utf8.out)"
fi

# Read without the code page, each program says on standard error how many bytes did not
# decode (iconv -c drops just those), the first line holding one, and the option that reads
# the file; with the option (in the command's @CP@) it says nothing of the kind.
undecodable() { echo $(($(wc -c <"$1") - $(iconv -c -f UTF-8 -t UTF-8 "$1" 2>/dev/null | wc -c))); }
hint_of() {
  echo "$1: $2: $(undecodable "$2") bytes are not UTF-8 (the first in line $3); they read as code page 932: --code-page 932"
}
move_all="$build/examples/move_all"
while IFS='|' read -r program file line command; do
  [ -n "$program" ] || continue # kt53-run's line, in a build without the examples
  for with in "" "--code-page 932"; do
    eval "${command/@CP@/$with}" >hint.out 2>hint.err
    expected=$([ -z "$with" ] && hint_of "$program" "$file" "$line")
    if [ "$(grep 'not UTF-8' hint.err)" = "$expected" ]; then
      ok "$program ${with:-without a code page}: the hint on standard error"
    else
      bad "$program ${with:-without a code page}: the hint on standard error" \
        "expected: $expected" "$(cat hint.err)"
    fi
  done
done <<CASES
kt53-dump|host.txt|1|"$dump" host.txt @CP@
kt53-dump|host.txt|1|"$dump" --svg host.txt @CP@
kt53-view|host.txt|1|"$view" host.txt -o hint.html @CP@
kt53-check|answer.txt|4|"$check" answer.txt @CP@
$([ -x "$move_all" ] && echo "kt53-run|host.txt|1|\"$build/app/run/kt53-run\" \"$move_all\" host.txt -o hint.txt @CP@ -- 1 1")
CASES
if grep -q 'the ANSI code page assumed for a file without a mark (UTF-8): the answer reads whole as code page 932: --code-page 932$' check.utf8.out; then
  ok "kt53-check's finding names the code page assumed and the option"
else
  bad "kt53-check's finding names the code page assumed and the option" "$(head -1 check.utf8.out)"
fi

# usage errors: exit 2, a message naming the value, nothing written
for program in dump check view; do
  for bad_value in "--code-page 437" "--code-page sjis" "--code-page"; do
    rm -f page.html
    # shellcheck disable=SC2086
    "$build/app/$program/kt53-$program" host.txt $bad_value -o page.html >usage.out 2>usage.err
    rc=$?
    if [ $rc -eq 2 ] && grep -q -- '--code-page' usage.err && [ ! -s usage.out ] &&
      [ ! -e page.html ]; then
      ok "kt53-$program $bad_value: usage error"
    else
      bad "kt53-$program $bad_value: usage error" "exit $rc" "$(head -3 usage.err)"
    fi
  done
  KT53_CODE_PAGE=65000 "$build/app/$program/kt53-$program" host.txt >usage.out 2>usage.err
  rc=$?
  if [ $rc -eq 2 ] && grep -q 'KT53_CODE_PAGE=65000 names no code page' usage.err; then
    ok "kt53-$program with KT53_CODE_PAGE=65000: usage error"
  else
    bad "kt53-$program with KT53_CODE_PAGE=65000: usage error" "exit $rc" "$(head -3 usage.err)"
  fi
done

"$view" --code-page 932 host.txt --answer answer.txt -o page.html 2>view.err
if [ ! -s page.html ]; then
  bad "kt53-view --code-page 932 writes the page" "$(cat view.err)"
else
  ok "kt53-view --code-page 932 writes the page"
  # CI runs as root, where Chromium's sandbox cannot start.
  browse() {
    # The page unpacks its data asynchronously: virtual time lets it finish first.
    timeout 120 "$chrome" --headless --no-sandbox --disable-gpu --hide-scrollbars \
      --virtual-time-budget=10000 \
      --force-device-scale-factor=1 --window-size=1200,700 --user-data-dir="$out/profile" \
      "$@" 2>>"$out/chromium.log"
  }
  browse --dump-dom "file://$out/page.html" >page.dom
  browse --screenshot="$out/page.png" "file://$out/page.html" >/dev/null
  if grep -q 'data-ready="1"' page.dom; then
    ok "the page loads in Chromium and its script runs"
  else
    bad "the page loads in Chromium and its script runs" "$(grep -o '<body[^>]*>' page.dom)"
  fi
  # The page's text after its script ran, whatever its layout: the layer names, and the
  # drawings' texts as pointing at each one's point describes it (they travel packed).
  for text in ">一階 平面 / 寸法・注記<" ">一階 平面 / 壁<"; do
    if grep -qF "$text" page.dom; then
      ok "the page shows \"$text\""
    else
      bad "the page shows \"$text\""
    fi
  done
  while read -r at text; do
    browse --dump-dom "file://$out/page.html#probe=$at" >probe.dom
    if grep -qF "$text" probe.dom; then
      ok "the page shows $text"
    else
      bad "the page shows $text" "$(grep -o '<pre id="info">[^<]*' probe.dom)"
    fi
  done <<'CASES'
10,20 "会議室 Ａ"
10,30 "表示：ｶﾅ・全角＆記号①"
0,0 "変換済み：会議室"
CASES
  if grep -q $'\xef\xbf\xbd' page.dom; then
    bad "no character of the page is U+FFFD"
  else
    ok "no character of the page is U+FFFD"
  fi
  if [ -s page.png ]; then ok "a screenshot of the page is kept"; else bad "a screenshot of the page is kept"; fi
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
