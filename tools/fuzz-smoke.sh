#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UBSan, coverage) and runs each
# for a short time from its seed corpus; any crash, leak or broken invariant fails the run.
# FUZZ_SECONDS sets the time per target (30 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-30}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKT53_BUILD_FUZZ=ON -DKT53_BUILD_TESTS=OFF -DKT53_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target fuzz_exchange_file fuzz_numbers fuzz_write_read -j2

# New inputs go to a scratch corpus so the seeds in the tree stay as they are.
work="$build/smoke"
rm -rf "$work"
mkdir -p "$work"
status=0
for target in exchange_file numbers write_read; do
  dict=()
  case "$target" in
    exchange_file) dict=(-dict="$root/fuzz/exchange.dict") ;;
    numbers) dict=(-dict="$root/fuzz/numbers.dict") ;;
  esac
  mkdir -p "$work/$target"
  log="$work/$target.log"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/$target-" "${dict[@]}" "$work/$target" \
    "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    printf '%-14s %10s executions, no failure\n' "$target" "$runs"
  else
    status=1
    printf '%-14s FAILED; the input is kept as %s-*\n' "$target" "$work/$target"
    grep -E 'invariant broken|ERROR|runtime error|SUMMARY' "$log" | head -n 5 || tail -n 20 "$log"
  fi
done
exit "$status"
