#!/usr/bin/env bash
# Compiles every C++ snippet of the guides and links it with the built library, so that the
# documentation cannot drift from the headers. Usage: check-doc-snippets.sh [BUILD_DIR]
# (default build/posix, which must hold the built library libjwwgaibu.a), or
# check-doc-snippets.sh --prefix PREFIX to build them from an installed package alone.
#
# A snippet is a fenced block opened by ```cpp in README.md or docs/*.md. It is either
#   - a whole program: the block defines main() and is compiled as it stands; or
#   - a fragment: statements that are placed in the body of
#       void Snippet(TJGdata& jg)
#     after the library headers (JwwGaibu.h, Toolkit.h, MyFunc.h) and a few standard
#     headers (<algorithm> <cmath> <cstdint> <cstdio> <map> <string> <vector>), so it can
#     use the object jg directly.
# Blocks that are not C++ use another fence (```sh, ```cmake, ```text).
# Compiler diagnostics name the Markdown file and line of the snippet.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
include=$root/include/kt53
if [ "${1:-}" = --prefix ]; then
  build=$(readlink -f "$2")
  include=$build/include/kt53
else
  build=$(readlink -f "${1:-build/posix}")
fi
lib=$(find "$build" -name libjwwgaibu.a -print -quit 2>/dev/null || true)
if [ -z "$lib" ]; then
  echo "no libjwwgaibu.a under $build: build the library first" >&2
  exit 1
fi
extra=(-pthread)  # the reader may decode on a second thread
cxx=${CXX:-c++}
flags=(-std=c++20 -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror -I"$include")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes each block of the file given as $1 to $work/NNN.cpp, wrapping fragments.
extract() {
  awk -v out="$work" -v md="$1" -v start="$(find "$work" -name '*.cpp' | wc -l)" '
    function flush(   f, i, whole) {
      whole = (body ~ /(^|\n)[ \t]*int[ \t]+main[ \t]*\(/)
      f = sprintf("%s/%03d.cpp", out, start + count)
      count++
      if (whole) {
        printf "#line %d \"%s\"\n%s", first, md, body > f
      } else {
        printf "#include <algorithm>\n#include <cmath>\n#include <cstdint>\n#include <cstdio>\n" > f
        printf "#include <map>\n#include <string>\n#include <vector>\n\n" > f
        printf "#include \"exchange/JwwGaibu.h\"\n#include \"exchange/Toolkit.h\"\n" > f
        printf "#include \"util/MyFunc.h\"\n\n" > f
        printf "void Snippet(TJGdata& jg);\nvoid Snippet([[maybe_unused]] TJGdata& jg) {\n" > f
        printf "#line %d \"%s\"\n%s}\n\nint main() {\n  TJGdata jg;\n  Snippet(jg);\n}\n", first, md, body > f
      }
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

for md in README.md docs/*.md; do
  [ -f "$md" ] && extract "$md"
done

passed=0
failed=0
for src in "$work"/*.cpp; do
  [ -e "$src" ] || continue
  where=$(sed -n 's/^#line \([0-9]*\) "\(.*\)"$/\2:\1/p' "$src" | head -n1)
  if "$cxx" "${flags[@]}" "$src" "$lib" "${extra[@]}" -o "${src%.cpp}" 2>"$work/log"; then
    passed=$((passed + 1))
  else
    echo "FAIL snippet at $where"
    cat "$work/log"
    failed=$((failed + 1))
  fi
done
echo "$passed snippets compiled and linked, $failed failed"
[ "$passed" -gt 0 ] && [ "$failed" -eq 0 ]
