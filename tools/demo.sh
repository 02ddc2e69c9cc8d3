#!/usr/bin/env bash
# Runs the built POSIX tool as the host would: in a folder with a sample JWC_TEMP.TXT, with
# whatever the clipboard holds (no display: no text), then prints the file it leaves.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(readlink -f build/posix/kt53)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/kt53"
printf '\xef\xbb\xbfhk 0\r\nlg0\r\nly1\r\nlc2\r\n0 0 100 0\r\nci 50 50 25\r\n' >"$work/JWC_TEMP.TXT"
echo "JWC_TEMP.TXT before:"
cat "$work/JWC_TEMP.TXT"
(cd "$work" && ./kt53)
echo "JWC_TEMP.TXT after:"
cat "$work/JWC_TEMP.TXT"
echo
echo "placement file kt53.dat:"
cat "$work/kt53.dat"
