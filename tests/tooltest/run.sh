#!/usr/bin/env bash
# The package's kt53_add_tool_test on the probe tool: exactly the arguments given reach the
# tool, the caller's KT53_CODE_PAGE changes no verdict, STDOUT compares the tool's standard
# output alone, a failing test shows a line diff decoded in its code page, and a missing
# answer file stops configuring.
# Usage: run.sh SOURCE_DIR BUILD_DIR PROBE
set -uo pipefail
src=$1 build=$2 probe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data
mkdir -p "$data"
bom=$'\xEF\xBB\xBF'
printf 'lg0\r\nly0\r\n0 0 10 0\r\n' >"$data/host.txt"
printf '%sh#probe 日本\r\n' "$bom" >"$data/plain_out.txt"
printf '%sh#probe 日本\r\nh#[]\r\nh#[x]\r\nh#[a;b]\r\nh#[s t]\r\nh#[q"r]\r\nh#[]=]]\r\nh#[[]\r\nh#[]\r\n' \
  "$bom" >"$data/arguments_out.txt"
printf '%sh#probe 日本\r\nh#[warn]\r\npl 1\r\n0 0 1 1\r\n#\r\n' "$bom" >"$data/warn_out.txt"
printf 'probe: 1 arguments\n' >"$data/warn_stdout.txt"
printf 'h#probe \x93\xfa\x96\x7b\r\n' >"$data/cp932_out.txt"
printf '%sh#probe 日本\r\nh#[one]\r\nh#[three]\r\n' "$bom" >"$data/wrong_out.txt"
printf 'h#probe \x93\xfa\x96\x7b\x8c\xea\r\n' >"$data/wrong_cp932_out.txt"

# The programs side by side, as installed: kt53-run finds the checker beside it.
mkdir -p "$work/bin"
cp "$build/app/run/kt53-run" "$build/app/check/kt53-check" "$work/bin/"
configure() {  # configure BUILD [options]
  cmake -S "$src/tests/tooltest" -B "$1" -DKT53_TESTING="$src/cmake/kt53Testing.cmake" \
    -DPROBE="$probe" -DDATA="$data" -DKT53_RUN_EXECUTABLE="$work/bin/kt53-run" \
    -DKT53_CHECK_EXECUTABLE="$work/bin/kt53-check" \
    -DKT53_LINEDIFF_EXECUTABLE="$build/app/linediff/kt53-linediff" "${@:2}"
}
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
configure "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cd "$work/build" || exit 1

KT53_CODE_PAGE=932 ctest -R '^(exact_arguments|no_code_page|stdout_alone|code_page_932)$' \
  --output-on-failure >"$work/pass.log" 2>&1 ||
  { cat "$work/pass.log"; fail "exact arguments, any caller's code page, standard output alone"; }
grep -q '4 tests passed\|100% tests passed, 0 tests failed out of 4' "$work/pass.log" ||
  fail "not all four passing tests ran"

# failing NAME TEXT...: the test fails, and its output holds every TEXT as a line of its own.
failing() {
  local name=$1 log="$work/$1.log" t
  shift
  if ctest -R "^$name\$" --output-on-failure >"$log" 2>&1; then
    fail "$name passed"
    return
  fi
  for t in "$@"; do
    grep -qxF -- "$t" "$log" || { cat "$log"; fail "$name does not show: $t"; return; }
  done
  # Every line of the diff on a line of its own: no blank line after each, no raw bytes.
  if grep -q $'\r' "$log" || LC_ALL=C grep -q $'\x93' "$log"; then
    fail "$name shows raw bytes"
  fi
}
failing wrong_answer \
  "first difference: line 3 of expected, line 3 of got" \
  "@@ -1,3 +1,3 @@" \
  "      1      1 | h#probe 日本" \
  "      2      2 | h#[one]" \
  "-     3        | h#[three]" \
  "+            3 | h#[two]"
failing wrong_answer_932 \
  "--- expected $data/wrong_cp932_out.txt (no byte-order mark, read in code page 932, 1 line)" \
  "-     1        | h#probe 日本語" \
  "+            1 | h#probe 日本"
failing wrong_stdout \
  "-     1        | probe: 1 arguments" \
  "+            1 | probe: 0 arguments"
grep -q "standard output differs from $data/warn_stdout.txt" "$work/wrong_stdout.log" ||
  fail "wrong_stdout does not say what differs"

# An answer file that is not there stops configuring, and is named.
if configure "$work/missing" -DMISSING_ANSWER=ON >"$work/missing.log" 2>&1; then
  fail "a missing answer file was accepted"
fi
grep -q "ANSWER file $data/no such answer.txt does not exist" <(tr -s ' \n' ' ' <"$work/missing.log") ||
  { cat "$work/missing.log"; fail "the missing answer file is not named"; }

((failed == 0)) && echo "kt53_add_tool_test: all checks passed"
exit $failed
