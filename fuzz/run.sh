#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz/, replays the regression cases, then fuzzes each target for a
# bounded time from a scratch copy of its seed corpus. Fails on any finding.
#
#   fuzz/run.sh [seconds per target]      (default 60)
#
# A finding is kept as build-fuzz/findings/<target>/crash-*; copy it into
# fuzz/regressions/<target>/ together with the fix, so every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
targets=()
declare -A max_len=()
while read -r target length; do
  targets+=("$target")
  max_len[$target]=$length
done < <(grep -E '^[a-z]' fuzz/targets.txt)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHEXFLAT_FUZZ=ON -DHEXFLAT_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"${FUZZ_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hexflat-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

status=0
for target in "${targets[@]}"; do
  binary=build-fuzz/fuzz/fuzz_$target
  if compgen -G "fuzz/regressions/$target/[!.]*" >/dev/null; then
    echo "== $target: replaying regression cases"
    "$binary" fuzz/regressions/"$target"/[!.]* || { status=1; continue; }
  fi

  echo "== $target: fuzzing for ${seconds}s"
  corpus=$scratch/corpus/$target
  artifacts=$scratch/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$target"/* "$corpus"/
  if ! "$binary" "$corpus" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$artifacts" -print_final_stats=1 2>"$scratch/$target.log"; then
    tail -n 40 "$scratch/$target.log"
    mkdir -p build-fuzz/findings/"$target"
    cp "$artifacts"* build-fuzz/findings/"$target"/ 2>/dev/null || true
    echo "!! $target: finding kept in build-fuzz/findings/$target/; add it to fuzz/regressions/$target/ with the fix"
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$scratch/$target.log" | tr '\n' ' '
    echo
  fi
done
exit $status
