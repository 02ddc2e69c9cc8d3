#!/usr/bin/env bash
# Builds everything and runs every test: formatting, the POSIX build with its unit tests and
# end-to-end run, the sanitizer build, the Windows build end to end under Wine, and every
# preset's other build types.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

step() { printf '\n== %s\n' "$*"; }

step "format"
git -c safe.directory="$root" ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "layers"
bash tools/check-layers.sh

step "the page's logic (node --test)"
node --test tests/view/

step "POSIX build and unit tests"
cmake --preset posix >/dev/null
cmake --build --preset posix
ctest --preset posix -j2

step "POSIX end to end (Xvfb clipboard)"
bash tests/posix/run-e2e.sh "$root/build/posix/kt53"

step "installed package consumed through find_package"
bash tests/package/run.sh "$root"

step "sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize -j2

step "Windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows

step "the other build types: POSIX Release and Debug, Windows Debug (builds only)"
for preset in posix-release posix-debug windows-debug; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

step "Windows end to end under Wine"
bash tests/wine/run-e2e.sh "$root/build/windows"

step "documentation: guide snippets and the reference (Doxygen)"
bash tools/check-doc-snippets.sh "$root/build/posix"
bash tools/check-docs.sh

if [ -f tools/fuzz-smoke.sh ]; then
  step "fuzz smoke runs"
  bash tools/fuzz-smoke.sh
fi
step "all tests passed"
