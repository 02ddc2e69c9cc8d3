#!/usr/bin/env bash
# The layering check on a copy of the tree: green as it is, red for each way an include can
# run upward (plain, relative, angle brackets), reach the program-only seam, take an installed
# header to a private one, or reach into another program's folder.
set -uo pipefail
src=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fresh() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$src/include" "$src/src" "$src/app" "$work/tree/"
}
failed=0
expect() {  # expect RC NAME: the check's exit status on the tree as it stands now
  local want=$1 name=$2 got
  bash "$src/tools/check-layers.sh" "$work/tree" >"$work/log" 2>&1
  got=$?
  if ((got != want)); then
    echo "FAILED: $name (exit $got, expected $want)"
    cat "$work/log"
    failed=1
  fi
}
fresh
expect 0 "the tree as it is"
cases=(
  'src/exchange/Walk.cpp|#include "app/Unit1.h"'
  'src/exchange/Walk.cpp|#include "../../app/Unit1.h"'
  'src/exchange/Walk.cpp|#include <app/Unit1.h>'
  'src/util/MyFunc.cpp|#include "../../include/kt53/exchange/JwwGaibu.h"'
  'src/platform/Platform.cpp|#include "exchange/TextFile.h"'
  'src/exchange/Object.cpp|#include "platform/Program.h"'
  'include/kt53/exchange/Toolkit.h|#include "exchange/TextFile.h"'
  'include/kt53/util/MyFunc.h|#include "platform/Platform.h"'
  'app/dump/main.cpp|#include "app/view/Page.h"'
  'app/view/Page.cpp|#include "../dump/Dump.h"'
  'app/svg/Svg.cpp|#include "app/check/Check.h"'
  'src/geometry/Curves.cpp|#include "platform/Platform.h"'
  'include/kt53/geometry/Curves.h|#include "exchange/Shapes.h"'
  'src/util/MyFunc.cpp|#include "geometry/Geometry.h"'
  'src/geometry/Curves.cpp|#include "platform/Program.h"'
)
for c in "${cases[@]}"; do
  fresh
  file=${c%%|*}
  printf '%s\n' "${c#*|}" >>"$work/tree/$file"
  expect 1 "${c#*|} in $file"
done
((failed == 0)) && echo "layering check: every planted include caught"
exit $failed
