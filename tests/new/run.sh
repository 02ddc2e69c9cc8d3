#!/usr/bin/env bash
# kt53-new's own behaviour: the project it writes (every file, the name in place of the
# template's), and what it refuses without touching anything: a folder that is not empty, a
# name that cannot name a target, a folder that cannot be made. Building and testing the
# project it writes is part of the package test (tests/package/run.sh).
# Usage: run.sh KT53_NEW
set -uo pipefail
new=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/w"
cd "$work/w" || exit 1
err=$work/err.txt
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

"$new" turn-offset >"$work/out.txt" 2>"$err" || fail "kt53-new turn-offset exited $?: $(cat "$err")"
for f in CMakeLists.txt main.cpp work.h work_test.cpp README.md .gitignore testdata/host.txt \
  testdata/host_out.txt testdata/usage_out.txt; do
  [ -f "turn-offset/$f" ] || fail "no turn-offset/$f"
done
grep -rq '@NAME@\|@PREFIX@' turn-offset && fail "a placeholder is left: $(grep -rl '@NAME@\|@PREFIX@' turn-offset)"
grep -q '^project(turn-offset LANGUAGES CXX)$' turn-offset/CMakeLists.txt ||
  fail "the project is not named turn-offset"
grep -q "h#turn-offset: 2 lines moved" turn-offset/testdata/host_out.txt ||
  fail "the expected answer does not name the tool"
grep -q "cmake -S turn-offset -B turn-offset/build" "$work/out.txt" ||
  fail "no next step printed: $(cat "$work/out.txt")"

# refused CODE ARGS...: exits CODE and leaves the folder as it was.
refused() {
  local code=$1 before after
  shift
  before=$(find . | sort | xargs -d '\n' md5sum 2>/dev/null | md5sum)
  "$new" "$@" >/dev/null 2>"$err"
  local rc=$?
  after=$(find . | sort | xargs -d '\n' md5sum 2>/dev/null | md5sum)
  [ "$rc" = "$code" ] || fail "kt53-new $* exited $rc, not $code"
  [ -s "$err" ] || fail "kt53-new $* said nothing"
  [ "$before" = "$after" ] || fail "kt53-new $* changed the folder"
}
refused 1 again turn-offset          # not empty: nothing overwritten
touch plain-file
refused 1 again plain-file           # not a folder
refused 1 again plain-file/sub       # cannot be made
for bad in "" 1tool "two words" "a/b" "näme" test all gtest; do
  refused 2 "$bad" elsewhere
done
refused 2 one two three
refused 2 --frobnicate
"$new" --help | grep -q '^usage: kt53-new NAME \[DIR\]' || fail "--help gives no usage"
mkdir empty && "$new" in_empty empty >/dev/null && [ -f empty/work.h ] ||
  fail "an empty folder is not written into"

((failed == 0)) && echo "kt53-new: all checks passed"
exit $failed
