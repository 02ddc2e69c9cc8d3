#!/usr/bin/env bash
# Installs the library into temporary prefixes and builds, from the installed package alone,
# the consumer and the example tools: natively, where the examples then answer the
# hand-written host files of examples/testdata, and in the mingw-w64 cross build.
set -euo pipefail
src=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {  # check NAME COMMAND...: runs a check and counts it
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
}

# install BUILD PREFIX [cmake options]: as install.md says; with tests and examples off the
# build makes only what is installed.
install_package() {
  local build=$1 prefix=$2
  shift 2
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKT53_BUILD_TESTS=OFF \
    -DKT53_BUILD_EXAMPLES=OFF "$@" >/dev/null
  cmake --build "$build" -j2 >/dev/null
  cmake --install "$build" --prefix "$prefix" >/dev/null
}

# ---- native ----
install_package "$work/build" "$work/prefix"
# The install builds no program it does not install, and ships the tool author's kit.
only_installed_built() { [ ! -e "$work/build/kt53" ]; }
check "an install builds no program it does not install" only_installed_built
kit_installed() {
  local f
  for f in bin/kt53-run share/kt53/sample_host.txt share/kt53/mingw-w64-x86_64.cmake; do
    [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; return 1; }
  done
}
check "kt53-run, the sample host file and the toolchain file installed" kit_installed
# Every installed header compiles on its own: none may need a file left in the source tree.
headers_stand_alone() {
  local h ok=0
  while IFS= read -r h; do
    printf '#include "%s"\n' "${h#"$work/prefix/include/kt53/"}" >"$work/one.cpp"
    c++ -std=c++20 -fsyntax-only -I"$work/prefix/include/kt53" "$work/one.cpp" ||
      { echo "not self-contained: $h"; ok=1; }
  done < <(find "$work/prefix/include/kt53" -name '*.h')
  return $ok
}
check "every installed header compiles on its own" headers_stand_alone
check "the guides' snippets built from the installed package" \
  bash "$src/tools/check-doc-snippets.sh" --prefix "$work/prefix"
cmake -S "$src/tests/package/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null
cmake --build "$work/consumer" -j2 >/dev/null
# A tool that only reads and writes drawings needs no window system.
no_x11() { ! ldd "$work/consumer/consumer" | grep -Ei 'libX11|libxcb'; }
check "the consumer links no X11 library" no_x11
consumer_prints() {
  local out expected=$'lg0\nly0\nlc1\nlt1\n0 0 10.5 0'
  out=$("$work/consumer/consumer")
  [ "$out" = "$expected" ] || printf 'consumer printed:\n%s\n' "$out"
  [ "$out" = "$expected" ]
}
check "the consumer's commands" consumer_prints

# The examples as a tool author builds them: their own CMake project on the installed
# package, warnings as errors; their tests compare answers with the hand-checked ones.
cmake -S "$src/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DKT53_WERROR=ON -DKT53_CHECK="$work/prefix/bin/kt53-check" >/dev/null
check "examples built from the installed package" cmake --build "$work/examples" -j2 >/dev/null
examples_answer() { (cd "$work/examples" && ctest --output-on-failure >/dev/null); }
check "examples answer the hand-written host files" examples_answer
dump_runs() {
  # Read whole before matching: grep -q would end the pipe early and the dump die of SIGPIPE.
  local out
  out=$("$work/prefix/bin/kt53-dump" --json "$src/examples/testdata/tools_in.txt") &&
    grep -q '"total": 11' <<<"$out"
}
check "the installed kt53-dump" dump_runs

# ---- mingw-w64 cross build ----
install_package "$work/wbuild" "$work/wprefix" --toolchain "$src/cmake/mingw-w64-x86_64.cmake"
# A tool's own Windows build takes the toolchain file from the package, not from a checkout.
toolchain="$work/prefix/share/kt53/mingw-w64-x86_64.cmake"
# The toolchain confines package searches to the target's root; kt53_DIR names the prefix.
wcmake() {
  cmake -S "$1" -B "$2" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -Dkt53_DIR="$work/wprefix/lib/cmake/kt53" "${@:3}" >/dev/null &&
    cmake --build "$2" -j2 >/dev/null
}
check "cross-built consumer" wcmake "$src/tests/package/consumer" "$work/wconsumer"
check "cross-built examples" wcmake "$src/examples" "$work/wexamples" -DKT53_WERROR=ON
cross_files() {
  local f
  for f in wconsumer/consumer.exe wexamples/move_all.exe wexamples/layer_report.exe \
    wexamples/circles_to_polylines.exe wexamples/tidy.exe wprefix/bin/kt53-dump.exe \
    wprefix/bin/kt53-run.exe; do
    [ -f "$work/$f" ] || { echo "missing $f"; return 1; }
  done
}
check "cross-built executables present" cross_files

echo "$passed passed, $failed failed"
((failed == 0))
