#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds a consumer with find_package.
set -euo pipefail
src=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKT53_BUILD_TESTS=OFF \
  -DKT53_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$work/build" --target jwwgaibu -j2 >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
cmake -S "$src/tests/package/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null
cmake --build "$work/consumer" -j2 >/dev/null
# A tool that only reads and writes drawings needs no window system.
if ldd "$work/consumer/consumer" | grep -Ei 'libX11|libxcb'; then
  echo "the consumer links an X11 library"
  echo "0 passed, 1 failed"
  exit 1
fi
out=$("$work/consumer/consumer")
expected=$'lg0\nly0\nlc1\nlt1\n0 0 10.5 0'
if [ "$out" = "$expected" ]; then
  echo "1 passed, 0 failed"
else
  printf 'consumer printed:\n%s\n' "$out"
  echo "0 passed, 1 failed"
  exit 1
fi
