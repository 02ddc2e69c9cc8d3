#!/usr/bin/env bash
# Compiles every C++ snippet of the guides and links it with the built library, and runs every
# snippet that is a whole program as the host would, so that the documentation cannot drift
# from the headers nor from what the library does.
#
#   check-doc-snippets.sh [BUILD_DIR | --prefix PREFIX] [--md FILE]... [--expected DIR]
#
# BUILD_DIR (default build/posix) must hold the built library libjwwgaibu.a, kt53-run and
# kt53-check; with --prefix PREFIX the snippets are built from an installed package alone and
# run with its programs. --md names the Markdown files to take (default README.md and
# docs/*.md), --expected the folder of expected results (default docs/snippets).
#
# A snippet is a fenced block opened by ```cpp. It is either
#   - a whole program: the block defines main(). Its first line names it, "// NAME: what it
#     does", and it is compiled as it stands, then run:
#       - when EXPECTED/NAME.answer exists, as a tool: through kt53-run on the sample host
#         file (share/sample_host.txt), with the arguments of EXPECTED/NAME.args if any. It
#         must exit 0, leave exactly NAME.answer as its answer, and kt53-check must find the
#         answer clean. A snippet that drops a line or opens the wrong file fails here;
#       - when EXPECTED/NAME.stdout exists, as a plain program in an empty folder: its
#         standard output must be exactly NAME.stdout;
#       - a whole program with neither file fails: every one is run;
#   - a GoogleTest test: the block holds TEST(, TEST_P( or TEST_F(. It is compiled as it
#     stands, linked with GoogleTest's main, and run: every test in it must pass;
#   - a fragment: statements that are placed in the body of
#       void Snippet(TJGdata& jg)
#     after the library headers (Check.h, JwwGaibu.h, Toolkit.h, Transform.h, ToolSupport.h, MyFunc.h) and a few
#     standard headers (<algorithm> <cmath> <cstdint> <cstdio> <map> <string> <vector>), so
#     it can use the object jg directly. Fragments are compiled and linked, not run.
# Blocks that are not C++ use another fence (```sh, ```cmake, ```text).
# Diagnostics name the Markdown file and line of the snippet.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
include=$root/include/kt53
build=$root/build/posix
prefix=
mds=()
expected=$root/docs/snippets
while [ $# -gt 0 ]; do
  case $1 in
    --prefix) prefix=$(readlink -f "$2"); shift 2 ;;
    --md) mds+=("$(readlink -f "$2")"); shift 2 ;;
    --expected) expected=$(readlink -f "$2"); shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$(readlink -f "$1"); shift ;;
  esac
done
if [ ${#mds[@]} -eq 0 ]; then
  mds=("$root/README.md" "$root"/docs/*.md)
fi
if [ -n "$prefix" ]; then
  build=$prefix
  include=$prefix/include/kt53
  run=$prefix/bin/kt53-run
  checker=$prefix/bin/kt53-check
  sample=$prefix/share/kt53/sample_host.txt
else
  run=$build/app/run/kt53-run
  checker=$build/app/check/kt53-check
  sample=$root/share/sample_host.txt
fi
lib=$(find "$build" -name libjwwgaibu.a -print -quit 2>/dev/null || true)
if [ -z "$lib" ]; then
  echo "no libjwwgaibu.a under $build: build the library first" >&2
  exit 1
fi
for p in "$run" "$checker"; do
  [ -x "$p" ] || { echo "no $p: build kt53-run and kt53-check first" >&2; exit 1; }
done
extra=(-pthread)  # the reader may decode on a second thread
cxx=${CXX:-c++}
flags=(-std=c++20 -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror -I"$include")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes each block of the file given as $1 to $work/NNN.cpp, wrapping fragments; a whole
# program also gets $work/NNN.whole, a GoogleTest test $work/NNN.test.
extract() {
  awk -v out="$work" -v md="$1" -v start="$(find "$work" -name '*.cpp' | wc -l)" '
    function flush(   f, i, whole, test) {
      whole = (body ~ /(^|\n)[ \t]*int[ \t]+main[ \t]*\(/)
      test = (body ~ /(^|\n)[ \t]*TEST(_P|_F)?[ \t]*\(/)
      f = sprintf("%s/%03d.cpp", out, start + count)
      if (test) {
        printf "#line %d \"%s\"\n%s", first, md, body > f
        printf "" > sprintf("%s/%03d.test", out, start + count)
      } else if (whole) {
        printf "#line %d \"%s\"\n%s", first, md, body > f
        printf "" > sprintf("%s/%03d.whole", out, start + count)
      } else {
        printf "#include <algorithm>\n#include <cmath>\n#include <cstdint>\n#include <cstdio>\n" > f
        printf "#include <map>\n#include <string>\n#include <vector>\n\n" > f
        printf "#include \"exchange/Check.h\"\n" > f
        printf "#include \"exchange/JwwGaibu.h\"\n#include \"exchange/ToolSupport.h\"\n" > f
        printf "#include \"exchange/Toolkit.h\"\n#include \"exchange/Transform.h\"\n" > f
        printf "#include \"util/MyFunc.h\"\n\n" > f
        printf "void Snippet(TJGdata& jg);\nvoid Snippet([[maybe_unused]] TJGdata& jg) {\n" > f
        printf "#line %d \"%s\"\n%s}\n\nint main() {\n  TJGdata jg;\n  Snippet(jg);\n}\n", first, md, body > f
      }
      count++
      close(f)
    }
    !inside && /^[ \t]*```cpp[ \t]*$/ {
      inside = 1; body = ""; first = NR + 1
      indent = $0; sub(/```.*/, "", indent)
      next
    }
    inside && /^[ \t]*```[ \t]*$/ { inside = 0; flush(); next }
    inside {
      line = $0
      if (indent != "" && index(line, indent) == 1) line = substr(line, length(indent) + 1)
      body = body line "\n"
    }
    END { if (inside) { print md ": unclosed ```cpp block" > "/dev/stderr"; exit 1 } }
  ' "$1"
}

for md in "${mds[@]}"; do
  [ -f "$md" ] && extract "$md"
done

# run_whole SRC EXE WHERE: runs a whole program as its expected files say; a reason on
# stdout and status 1 when it does not do what they say.
run_whole() {
  local src=$1 exe=$2 where=$3 name dir args=()
  name=$(sed -n '2s|^// \([A-Za-z0-9_]*\): .*|\1|p' "$src")
  if [ -z "$name" ]; then
    echo "a whole program starts with a line \"// NAME: what it does\""
    return 1
  fi
  if [ -e "$work/name.$name" ]; then
    echo "the name $name is taken by the snippet at $(cat "$work/name.$name")"
    return 1
  fi
  echo "$where" >"$work/name.$name"
  dir=$work/run.$name
  mkdir "$dir"
  if [ -f "$expected/$name.args" ]; then
    read -r -a args <"$expected/$name.args"
  fi
  if [ -f "$expected/$name.answer" ]; then
    local rc=0
    LC_ALL=C "$run" "$exe" "$sample" -o "$dir/answer.txt" -- "${args[@]}" \
      >"$dir/run.log" 2>&1 </dev/null || rc=$?
    if [ "$rc" -ne 0 ]; then
      echo "$name through kt53-run exited with $rc:"
      cat "$dir/run.log"
      return 1
    fi
    if ! cmp -s "$expected/$name.answer" "$dir/answer.txt"; then
      echo "$name: the answer differs from $expected/$name.answer:"
      diff <(tr -d '\r' <"$expected/$name.answer") <(tr -d '\r' <"$dir/answer.txt") || true
      return 1
    fi
    if ! "$checker" "$dir/answer.txt" >"$dir/check.log" 2>&1; then
      echo "$name: kt53-check finds the answer faulty:"
      cat "$dir/check.log"
      return 1
    fi
  elif [ -f "$expected/$name.stdout" ]; then
    if ! (cd "$dir" && LC_ALL=C "$exe" "${args[@]}" >"$dir/stdout.txt" </dev/null); then
      echo "$name exited with a failure"
      return 1
    fi
    if ! cmp -s "$expected/$name.stdout" "$dir/stdout.txt"; then
      echo "$name: the output differs from $expected/$name.stdout:"
      diff "$expected/$name.stdout" "$dir/stdout.txt" || true
      return 1
    fi
  else
    echo "$name: no $expected/$name.answer (a tool) nor $name.stdout (a program) to run it by"
    return 1
  fi
}

# run_test SRC EXE WHERE: runs a GoogleTest test; its report when a test fails.
run_test() {
  (cd "$work" && "$2" </dev/null)
}

compiled=0
ran=0
failed=0
for src in "$work"/*.cpp; do
  [ -e "$src" ] || continue
  where=$(sed -n 's/^#line \([0-9]*\) "\(.*\)"$/\2:\1/p' "$src" | head -n1)
  where=${where#"$root/"}
  links=("$lib" "${extra[@]}")
  if [ -e "${src%.cpp}.test" ]; then
    links=("$lib" -lgtest_main -lgtest "${extra[@]}")
  fi
  if ! "$cxx" "${flags[@]}" "$src" "${links[@]}" -o "${src%.cpp}" 2>"$work/log"; then
    echo "FAIL snippet at $where"
    cat "$work/log"
    failed=$((failed + 1))
    continue
  fi
  compiled=$((compiled + 1))
  if [ -e "${src%.cpp}.test" ]; then
    how=run_test
  elif [ -e "${src%.cpp}.whole" ]; then
    how=run_whole
  else
    continue
  fi
  if "$how" "$src" "${src%.cpp}" "$where" >"$work/why" 2>&1; then
    ran=$((ran + 1))
  else
    echo "FAIL snippet at $where"
    cat "$work/why"
    failed=$((failed + 1))
  fi
done
echo "$compiled snippets compiled and linked, $ran of them run as whole programs or tests," \
  "$failed failed"
[ "$compiled" -gt 0 ] && [ "$failed" -eq 0 ]
