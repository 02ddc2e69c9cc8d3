#!/usr/bin/env bash
# Generates the reference of the public headers with Doxygen (docs/Doxyfile) into
# build/docs/reference/html and fails on any Doxygen warning.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/docs
log=build/docs/doxygen-warnings.log
rm -f "$log"
rc=0
doxygen docs/Doxyfile || rc=$?
if [ "$rc" -ne 0 ] || [ -s "$log" ]; then
  echo "Doxygen warnings (exit code $rc):"
  cat "$log" 2>/dev/null || true
  exit 1
fi
# The main page lists the installed headers from the folder itself: each must be there.
for header in $(cd include/kt53 && find . -name '*.h' | sed 's|^\./||'); do
  grep -q ">$header</a></code>" build/docs/reference/html/index.html ||
    { echo "the reference's main page does not list $header"; exit 1; }
done
echo "reference generated without warnings: build/docs/reference/html/index.html"
