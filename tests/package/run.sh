#!/usr/bin/env bash
# Installs the library into temporary prefixes and builds, from the installed package alone,
# the consumer and the example tools: natively and in the mingw-w64 cross build. In both the
# examples' tests, added by the package's kt53_add_tool_test, answer the hand-written host
# files of examples/testdata through kt53-run: the cross-built ones under Wine, through the
# Windows package's kt53-run.exe. The rotate example's page is opened in Chromium and its
# screenshot kept in OUT (default: build/package-test of the source tree). A tool project that
# the installed kt53-new writes builds and passes its tests in both, under Wine in the cross
# build.
# Usage: run.sh SOURCE_DIR [OUT]
set -euo pipefail
src=$(readlink -f "$1")
out=${2:-$src/build/package-test}
work=$(mktemp -d)
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
cleanup() {
  if [ -d "$work/wineprefix" ]; then
    # No server may be left to end; under set -e a failing command would end the clean-up.
    WINEPREFIX="$work/wineprefix" "$wineserver" -k >/dev/null 2>&1 || true
    WINEPREFIX="$work/wineprefix" "$wineserver" -w >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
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
  for f in bin/kt53-run share/kt53/sample_host.txt share/kt53/mingw-w64-x86_64.cmake \
    lib/cmake/kt53/kt53Testing.cmake lib/cmake/kt53/kt53RunTool.cmake libexec/kt53/kt53-linediff \
    bin/kt53-new; do
    [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; return 1; }
  done
}
check "kt53-run, the sample host file, the toolchain file and the test functions installed" \
  kit_installed
# Every program's manual page, made from its --help, is installed where man finds it from
# the program's own folder on the PATH, and renders.
man_pages() {
  local p page
  for p in kt53-run kt53-dump kt53-view kt53-check; do
    page=$(env -u MANPATH PATH="$work/prefix/bin:$PATH" man -w "$p") || return 1
    [ "$page" = "$work/prefix/share/man/man1/$p.1" ] || { echo "man finds $page"; return 1; }
    env -u MANPATH PATH="$work/prefix/bin:$PATH" MANWIDTH=80 man "$p" 2>/dev/null >"$work/$p.man"
    grep -q "^SYNOPSIS" "$work/$p.man" && grep -q "^EXIT STATUS" "$work/$p.man" &&
      grep -q -- "--version" "$work/$p.man" ||
      { echo "$p's manual page:"; cat "$work/$p.man"; return 1; }
  done
  grep -q "^ *120 *wrong arguments" "$work/kt53-run.man"
}
check "man kt53-run (and each program's page) works after installing" man_pages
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
# package, warnings as errors; their tests (the package's kt53_add_tool_test, and GoogleTest
# tests of dimlines and offset on drawings in memory) compare answers with the hand-checked
# ones.
cmake -S "$src/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DKT53_WERROR=ON >/dev/null
check "examples built from the installed package" cmake --build "$work/examples" -j2 >/dev/null
examples_answer() { (cd "$work/examples" && ctest -j2 --output-on-failure >"$work/ctest.log") ||
  { cat "$work/ctest.log"; return 1; }; }
check "examples answer the hand-written host files" examples_answer
tool_tests_listed() {
  local t
  for t in example_dimlines example_offset example_tidy example_rotate example_area \
    DimLinesArguments OffsetArguments Area.NoClosedFigureAndWrongDigits; do
    grep -q "$t" <(cd "$work/examples" && ctest -N) || { echo "no test $t"; return 1; }
  done
}
check "the examples' tool tests and GoogleTest tests are there" tool_tests_listed
# A tool project as kt53-new writes it, built and tested on the installed package as its
# README says; the cross build below takes the same project.
new_project_passes() {
  (cd "$work" && "$work/prefix/bin/kt53-new" turn-offset >/dev/null) || return 1
  cmake -S "$work/turn-offset" -B "$work/turn-offset-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
    >/dev/null && cmake --build "$work/turn-offset-build" -j2 >/dev/null || return 1
  (cd "$work/turn-offset-build" && ctest -j2 --output-on-failure >"$work/new.log") ||
    { cat "$work/new.log"; return 1; }
  grep -q '100% tests passed, 0 tests failed out of 4' "$work/new.log" ||
    { echo "not the project's four tests:"; cat "$work/new.log"; return 1; }
}
check "a project from kt53-new builds and passes its tests on the installed package" \
  new_project_passes
dump_runs() {
  # Read whole before matching: grep -q would end the pipe early and the dump die of SIGPIPE.
  local out
  out=$("$work/prefix/bin/kt53-dump" --json "$src/examples/testdata/tools_in.txt") &&
    grep -q '"total": 11' <<<"$out"
}
check "the installed kt53-dump" dump_runs
# The rotate example as its author runs it by hand: the installed kt53-run on the installed
# sample host file, strict about the checker's findings, with a page of host and answer; the
# page opens in Chromium (Debian's) with every sent entity turned, and its screenshot is kept.
rotate_viewed() {
  local bin="$work/prefix/bin" chrome dom="$work/rotate.dom" got
  chrome=$(command -v chromium || command -v chromium-browser) ||
    { echo "needs chromium (tools/setup.sh)"; return 1; }
  rm -rf "$out" && mkdir -p "$out"
  "$bin/kt53-run" "$work/examples/rotate" "$work/prefix/share/kt53/sample_host.txt" \
    -o "$work/rotate.txt" --view "$out/rotate.html" --strict -- 180 100 0 ||
    { echo "kt53-run exited $?"; return 1; }
  cmp "$src/examples/testdata/rotate_sample_out.txt" "$work/rotate.txt" || return 1
  "$bin/kt53-check" "$work/rotate.txt" || return 1
  # CI runs as root, where Chromium's sandbox cannot start.
  # The page unpacks its data asynchronously: virtual time lets it finish first.
  local browse=(timeout 120 "$chrome" --headless --no-sandbox --disable-gpu --hide-scrollbars
    --virtual-time-budget=10000
    --force-device-scale-factor=1 --window-size=1200,700 --user-data-dir="$work/chromium")
  "${browse[@]}" --dump-dom "file://$out/rotate.html#changes" >"$dom" 2>>"$work/chromium.log"
  "${browse[@]}" --screenshot="$out/rotate.png" "file://$out/rotate.html#changes" \
    >/dev/null 2>>"$work/chromium.log"
  grep -q 'data-ready="1"' "$dom" && ! grep -q 'data-errors=' "$dom" ||
    { echo "the page did not load: $(grep -o '<body[^>]*>' "$dom")"; return 1; }
  # unchanged/added/removed: the 16 sent entities all turned, the block not sent back.
  got=$(for c in unchanged added removed; do
    sed -n "s/.*id=\"total-$c\">\([0-9]*\)<.*/\1/p" "$dom"; done | paste -sd/)
  [ "$got" = 0/16/17 ] || { echo "rotate's page counts $got"; return 1; }
  [ -s "$out/rotate.png" ]
}
check "rotate built from the package, run, checked and viewed" rotate_viewed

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
    wexamples/circles_to_polylines.exe wexamples/tidy.exe wexamples/dimlines.exe \
    wexamples/offset.exe wexamples/rotate.exe wprefix/bin/kt53-dump.exe wprefix/bin/kt53-view.exe \
    wprefix/bin/kt53-check.exe wprefix/bin/kt53-run.exe wprefix/bin/kt53-new.exe \
    wprefix/libexec/kt53/kt53-linediff.exe; do
    [ -f "$work/$f" ] || { echo "missing $f"; return 1; }
  done
}
check "cross-built executables present" cross_files
# A Release build through the package's toolchain file ships no debug sections.
no_debug_sections() {
  local f bad=0
  for f in "$work"/wexamples/*.exe "$work"/wprefix/bin/*.exe; do
    if x86_64-w64-mingw32-objdump -h "$f" | grep -q ' \.debug'; then
      echo "debug sections in $f"
      bad=1
    fi
  done
  return $bad
}
check "cross-built Release executables stripped" no_debug_sections
# The cross-built examples' tool tests run under Wine, in a prefix of their own made once.
cross_examples_answer() {
  export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
  "$wineserver" -p >/dev/null 2>&1
  timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1
  (cd "$work/wexamples" && ctest -j2 --output-on-failure >"$work/wctest.log") ||
    { cat "$work/wctest.log"; return 1; }
  local t
  for t in example_dimlines DimLinesArguments OffsetArguments; do
    grep -q "$t" <(cd "$work/wexamples" && ctest -N) ||
      { echo "no test $t in the cross build (are Wine and GoogleTest's sources there?)"; return 1; }
  done
  # The GoogleTest tests' results, as they ran under Wine.
  grep -E 'Test +#.*(DimLines|Offset)' "$work/wctest.log"
}
check "cross-built examples: tool tests and GoogleTest tests pass under Wine" \
  cross_examples_answer
# The kt53-new project against the Windows package: cross-built, its GoogleTest and tool tests
# under Wine. A wrong expected answer then fails with a line diff, shown by the Windows
# package's kt53-linediff.exe.
cross_new_project_passes() {
  export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
  wcmake "$work/turn-offset" "$work/turn-offset-wbuild" || return 1
  (cd "$work/turn-offset-wbuild" && ctest -j2 --output-on-failure >"$work/wnew.log") ||
    { cat "$work/wnew.log"; return 1; }
  grep -q '100% tests passed, 0 tests failed out of 4' "$work/wnew.log" ||
    { echo "not the project's four tests:"; cat "$work/wnew.log"; return 1; }
  printf 'h#one line more\r\n' >>"$work/turn-offset/testdata/host_out.txt"
  if (cd "$work/turn-offset-wbuild" && ctest -R moves_lines --output-on-failure \
    >"$work/wnew-fail.log" 2>&1); then
    echo "a wrong expected answer passed"
    return 1
  fi
  grep -qxF -- "-    15        | h#one line more" "$work/wnew-fail.log" ||
    { echo "no line diff:"; cat "$work/wnew-fail.log"; return 1; }
}
check "a project from kt53-new cross-builds against the Windows package and passes under Wine" \
  cross_new_project_passes

echo "$passed passed, $failed failed"
((failed == 0))
