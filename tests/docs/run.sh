#!/usr/bin/env bash
# The guides' snippet check on hand-written guides: a tool that sends what it builds passes,
# one that builds a line after sending fails on its answer, one that opens JWC_TEMP.TXT in
# the current folder instead of beside itself fails through kt53-run, and a whole program
# with no expected result fails rather than going unrun.   run.sh BUILD_DIR
set -uo pipefail
here=$(dirname "$(readlink -f "$0")")
build=$1
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
failed=0
# guide | folder of expected results | exit status | a line the report must hold
while IFS='|' read -r md expected status says; do
  out=$(bash "$here/../../tools/check-doc-snippets.sh" "$build" --md "$here/$md" \
    --expected "$expected" 2>&1)
  rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -qF -- "$says" <<<"$out"; then
    printf 'FAILED: %s with %s: exit %s, not %s, or no "%s" in:\n%s\n' "$md" "$expected" \
      "$rc" "$status" "$says" "$out"
    failed=1
  fi
done <<CASES
kept_line.md|$here/expected|0|1 of them run as whole programs or tests, 0 failed
dropped_line.md|$here/expected|1|the answer differs from
wrong_file.md|$here/expected|1|two_lines through kt53-run exited with
kept_line.md|$empty|1|no $empty/two_lines.answer
CASES
exit $failed
