#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz/, replays the regression cases, then fuzzes each target for a
# bounded time from a scratch copy of its seed corpus. Fails on any finding.
#
#   fuzz/run.sh [seconds per target]      (default: each target's own time)
#
# Each target's time is the third word of its line in fuzz/targets.txt, which
# also says why: the quick targets stop finding anything new within seconds,
# the slow ones go on finding paths for minutes. The targets are fuzzed side
# by side, as many at once as there are cores (FUZZ_PARALLEL), each on one
# core for its whole time, so the longest sets the wall time.
#
# A finding is kept as build-fuzz/findings/<target>/crash-*; copy it into
# fuzz/regressions/<target>/ together with the fix, so every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=()
declare -A max_len=() seconds=()
while read -r target length time; do
  targets+=("$target")
  max_len[$target]=$length
  seconds[$target]=${1:-$time}
done < <(grep -E '^[a-z]' fuzz/targets.txt)
parallel=${FUZZ_PARALLEL:-$(nproc)}
((parallel <= ${#targets[@]})) || parallel=${#targets[@]}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHEXFLAT_FUZZ=ON -DHEXFLAT_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"${FUZZ_JOBS:-4}" --target "${targets[@]/#/fuzz_}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hexflat-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

status=0
for target in "${targets[@]}"; do
  if compgen -G "fuzz/regressions/$target/[!.]*" >/dev/null; then
    echo "== $target: replaying regression cases"
    build-fuzz/fuzz/fuzz_"$target" fuzz/regressions/"$target"/[!.]* >"$scratch/$target.replay" 2>&1 ||
      { cat "$scratch/$target.replay"; status=1; }
  fi
done

# fuzz TARGET: fuzzes it, its report in $scratch/TARGET.report and status 1 on a finding.
fuzz() {
  local target=$1 corpus=$scratch/corpus/$1 artifacts=$scratch/artifacts/$1/ log=$scratch/$1.log
  mkdir -p "$corpus" "$artifacts"
  cp fuzz/corpus/"$target"/* "$corpus"/
  if ! build-fuzz/fuzz/fuzz_"$target" "$corpus" -max_total_time="${seconds[$target]}" -max_len="${max_len[$target]}" \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts" -print_final_stats=1 2>"$log"; then
    mkdir -p build-fuzz/findings/"$target"
    cp "$artifacts"* build-fuzz/findings/"$target"/ 2>/dev/null || true
    { tail -n 40 "$log"
      echo "!! $target: finding kept in build-fuzz/findings/$target/; add it to fuzz/regressions/$target/ with the fix"
    } >"$scratch/$target.report"
    return 1
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" | tr '\n' ' ' >"$scratch/$target.report"
}

# The longest first, so that the short ones fill the cores beside it.
mapfile -t order < <(for target in "${targets[@]}"; do echo "${seconds[$target]} $target"; done | sort -rn |
                     cut -d' ' -f2)
echo "== fuzzing ${#targets[@]} targets, $parallel at a time: $(for t in "${order[@]}"; do printf '%s %ss, ' "$t" "${seconds[$t]}"; done | sed 's/, $//')"
declare -A job=()
for target in "${order[@]}"; do
  while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
  fuzz "$target" &
  job[$target]=$!
done
for target in "${targets[@]}"; do
  result=0
  wait "${job[$target]}" || result=$?
  echo "== $target: fuzzed for ${seconds[$target]}s"
  cat "$scratch/$target.report"
  echo
  ((result == 0)) || status=1
done
exit $status
