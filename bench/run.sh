#!/usr/bin/env bash
# Benchmark of hexflat against the peer tools and the floors of the machine:
# the least work of a converter (floor), and the least that also keeps the
# image through a crash (durable: a new file, synced, renamed, folder synced).
#
#   bench/run.sh [--runs N] [--limit SECONDS] [--build DIR] [--scratch DIR] [--baseline PROGRAM] [WORKLOAD...]
#
# Builds hexflat and the benchmark tools (in DIR, default build/ of the
# source tree), writes the workloads into a scratch folder, then runs every
# tool on every workload N times (default 5), interleaved, and prints for each
# tool the median, min and max wall time, the peak resident memory, the ratio
# of its median to hexflat's and whether its image equals hexflat's byte for
# byte. The disk the scratch folder is on is named. A run that takes longer than the limit (default 120 s) is stopped and
# the tool is not run again on that workload. Exits with 1 when hexflat fails
# or is stopped, or when a tool fails or its image differs; 2 on bad usage.
# Checks no timing: the figures are for people to read.
#
# With --baseline, another hexflat program (an earlier build, say) runs as the
# tool "baseline", side by side with the one built here.
# Workloads: full16 full16-64 shuffled16 sparse16 small (default: all).
# Without --scratch the folder is a fresh temporary one, removed at the end;
# with --scratch it is kept and its workloads are reused on the next run.

set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
all_workloads=(full16 full16-64 shuffled16 sparse16 small)
runs=5
limit=120
build_dir="$source_dir/build"
scratch=""
baseline=""
workloads=()

usage() {
    sed -n '3,22s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

while [[ $# -gt 0 ]]; do
    case "$1" in
        --runs) [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || usage; runs=$2; shift 2 ;;
        --limit) [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || usage; limit=$2; shift 2 ;;
        --build) [[ $# -ge 2 ]] || usage; build_dir=$2; shift 2 ;;
        --scratch) [[ $# -ge 2 ]] || usage; scratch=$2; shift 2 ;;
        --baseline) [[ $# -ge 2 && -x "$2" ]] || usage; baseline=$(realpath "$2"); shift 2 ;;
        -h|--help) usage ;;
        -*) echo "run.sh: unknown option $1" >&2; usage ;;
        *) workloads+=("$1"); shift ;;
    esac
done
[[ ${#workloads[@]} -gt 0 ]] || workloads=("${all_workloads[@]}")

# name -> generator options, window start, window end (inclusive)
workload_spec() {
    local full="--type 3 --start 0 --size 0xFFFFFF --order sorted --coverage 1.0"
    case "$1" in
        full16)     echo "$full --bytes 32|0x0|0xFFFFFE" ;;
        full16-64)  echo "$full --bytes 64|0x0|0xFFFFFE" ;;
        shuffled16) echo "${full/sorted/shuffled --seed 1} --bytes 32|0x0|0xFFFFFE" ;;
        sparse16)   echo "${full/1.0/0.1} --bytes 32|0x0|0xFFFFFE" ;;
        small)      echo "--type 2 --start 0x18000 --size 0x18000 --order sorted --coverage 1.0 --bytes 32|0x18000|0x2FFFF" ;;
        *) return 1 ;;
    esac
}
for name in "${workloads[@]}"; do
    workload_spec "$name" >/dev/null || { echo "run.sh: unknown workload $name" >&2; usage; }
done

# --- build -------------------------------------------------------------------
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
    cmake -S "$source_dir" -B "$build_dir" >/dev/null
fi
cmake --build "$build_dir" -j4 --target hexflat hexflat_workload hexflat_measure hexflat_floor >/dev/null
hexflat="$build_dir/hexflat"
generator="$build_dir/bench/hexflat_workload"
measure="$build_dir/bench/hexflat_measure"
floor="$build_dir/bench/hexflat_floor"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if grep -q '^HEXFLAT_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    build_type="$build_type, sanitizers on: times are not representative"
fi

# --- scratch folder and workloads --------------------------------------------
if [[ -z "$scratch" ]]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/hexflat-bench.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
else
    mkdir -p "$scratch"
fi

tools=(hexflat)
if [[ -n "$baseline" ]]; then tools+=(baseline); fi
tools+=(objcopy)
if command -v srec_cat >/dev/null; then
    tools+=(srec_cat)
else
    echo "srec_cat not installed (Debian package srecord): skipped"
fi
tools+=(floor durable)

# Prints the command line of a tool for a workload, one argument a line.
tool_command() {
    local tool=$1 input=$2 output=$3 start=$4 end=$5
    local limit=$(printf '0x%X' $((end + 1)))
    case "$tool" in
        hexflat)  printf '%s\n' "$hexflat" "$input" "$output" "$(printf '/ROM=%X,%X' "$start" "$end")" /O ;;
        baseline) printf '%s\n' "$baseline" "$input" "$output" "$(printf '/ROM=%X,%X' "$start" "$end")" /O ;;
        objcopy)  printf '%s\n' objcopy -I srec -O binary --gap-fill 0xFF "--pad-to=$limit" "$input" "$output" ;;
        srec_cat) printf '%s\n' srec_cat "$input" -crop "$start" "$limit" -fill 0xFF "$start" "$limit" \
                                -offset "-$start" -o "$output" -binary ;;
        floor)    printf '%s\n' "$floor" "$input" "$output" $((end - start + 1)) ;;
        durable)  printf '%s\n' "$floor" --durable "$input" "$output" $((end - start + 1)) ;;
    esac
}

# Median, min and max of the numbers on standard input.
statistics() {
    sort -g | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s %s %s\n", m, v[1], v[NR] }'
}

echo "hexflat benchmark: $runs run(s) per tool, $(nproc) cores, build $build_type"
echo "scratch folder on $(df --output=source,fstype "$scratch" | tail -1 | tr -s ' ')"
printf '%-11s %-9s %9s %9s %9s %10s %8s  %s\n' \
       workload tool "median s" "min s" "max s" "peak RSS" ratio image
failed=0
for name in "${workloads[@]}"; do
    IFS='|' read -r generator_options start end < <(workload_spec "$name")
    input="$scratch/$name.srec"
    if [[ ! -f "$input" || ! -f "$input.options" || "$(cat "$input.options")" != "$generator_options" \
          || "$generator" -nt "$input" ]]; then
        # shellcheck disable=SC2086 # the options are words on purpose
        "$generator" $generator_options "$input"
        echo "$generator_options" > "$input.options"
    fi

    declare -A times=() peak=() same=()
    for tool in "${tools[@]}"; do times[$tool]=""; peak[$tool]=0; same[$tool]=yes; done
    for ((run = 0; run < runs; run++)); do
        # Rotate the order from run to run so that no tool always goes first.
        order=("${tools[@]:run % ${#tools[@]}}" "${tools[@]:0:run % ${#tools[@]}}")
        for tool in "${order[@]}"; do
            if [[ "${same[$tool]}" == stopped ]]; then continue; fi
            output="$scratch/$name.$tool.bin"
            rm -f "$output"
            mapfile -t command < <(tool_command "$tool" "$input" "$output" "$start" "$end")
            measured=$("$measure" --console "$scratch/console.$tool" --limit "$limit" "${command[@]}") \
                || measured=""
            read -r wall rss status <<< "${measured:-0 0 unmeasured}"
            if [[ "$status" == timeout ]]; then
                echo "run.sh: $tool stopped after $limit s on $name" >&2
                same[$tool]=stopped
                if [[ "$tool" == hexflat ]]; then failed=1; fi
            elif [[ "$status" != 0 ]]; then
                echo "run.sh: $tool ended with status $status on $name: ${command[*]}" >&2
                iconv -f CP932 "$scratch/console.$tool" >&2 || cat "$scratch/console.$tool" >&2
                failed=1
                same[$tool]=failed
            fi
            times[$tool]+="$wall"$'\n'
            if (( rss > peak[$tool] )); then peak[$tool]=$rss; fi
        done
        for tool in "${tools[@]}"; do
            if [[ "$tool" == hexflat || "$tool" == floor || "$tool" == durable || "${same[$tool]}" != yes ]]; then
                continue
            fi
            if [[ "${same[hexflat]}" != yes ]]; then continue; fi
            if ! cmp -s "$scratch/$name.hexflat.bin" "$scratch/$name.$tool.bin"; then
                echo "run.sh: the image of $tool differs from hexflat's on $name" >&2
                same[$tool]=DIFFERS
                failed=1
            fi
        done
    done

    read -r hexflat_median _ < <(printf '%s' "${times[hexflat]}" | statistics)
    for tool in "${tools[@]}"; do
        if [[ "${same[$tool]}" == stopped ]]; then
            printf '%-11s %-9s %29s %10s %8s  %s\n' "$name" "$tool" "more than $limit s" - - "not compared"
            continue
        fi
        read -r median minimum maximum < <(printf '%s' "${times[$tool]}" | statistics)
        case "$tool" in
            hexflat) image="${same[hexflat]/yes/reference}" ;;
            floor | durable) image="-" ;;
            *)       image="${same[$tool]/yes/identical}" ;;
        esac
        awk -v w="$name" -v t="$tool" -v m="$median" -v lo="$minimum" -v hi="$maximum" \
            -v r="${peak[$tool]}" -v h="$hexflat_median" -v i="$image" 'BEGIN {
            printf "%-11s %-9s %9.4f %9.4f %9.4f %6.1f MiB %7.2fx  %s\n",
                   w, t, m, lo, hi, r / 1024, (h > 0 ? m / h : 0), i }'
    done
    unset times peak same
done
exit "$failed"
