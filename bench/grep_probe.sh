#!/usr/bin/env bash
# Benchmark of the walker's search mode printing grep-style: `prask-probe grep`
# over the Linux kernel sources (unpacked outside the repository by
# kernel_tree.sh) into a pipe, beside GNU grep over the walker's own file list,
# once as one sequential `xargs -0 grep` and once as `xargs -0 -P8 grep`.
# Aim: at least twice as fast as the parallel grep.
#
# Searches: `-n EXPORT_SYMBOL`, `-c -F mutex_lock`, `-n -E '[a-z]+_[0-9]{2,}[a-z]'`,
# `-l -w dev` and `-n ''` (every line). The probe prints unordered (each file
# as its worker finishes it), as the greps do; in path order the whole walk's
# output would wait in memory. Prints the best wall time of BENCH_ROUNDS runs
# (default 3, after a warm-up) of each, the ratios to both greps, the peak
# resident memory of one more run of the probe and of the parallel grep (all
# its processes), and whether the outputs agree line for line after sorting
# (grep's lines for binary files and -c's zero counts left out, as the probe
# prints neither; for every line, the line counts only). ZODE_MAX_OUTPUT_TOKENS=0
# so the output cap does not cut the probe's output. Machines are shared: give
# the load (printed last) with any figure.
#
#   bench/grep_probe.sh [BUILD_DIR]     (default: build-bench-probe, built here with the tests,
#                                        as prask-probe is a test binary)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench-probe}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-probe >/dev/null
probe=$build/tests/prask-probe

source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZODE_MAX_OUTPUT_TOKENS=0 LC_ALL=C

# The walker's list: every file lacks this text.
"$probe" grep -Z -L zzzzqqqq-never-here . >"$work/list"

now() { date +%s%N; }
rounds=${BENCH_ROUNDS:-3}
# Best wall time in ms of $rounds runs after a warm-up, output into a pipe; the
# output of the last run is kept in $work/$1.out ($keep_lines: its line count).
measure() {
  local name=$1
  shift
  local least=0
  for ((round = 0; round <= rounds; round++)); do
    local t0 t1 ms
    t0=$(now)
    if [[ $keep_lines == yes ]]; then "$@" | wc -l >"$work/$name.out"; else "$@" | cat >"$work/$name.out"; fi
    t1=$(now)
    ms=$(( (t1 - t0) / 1000000 ))
    if (( round > 0 && (least == 0 || ms < least) )); then least=$ms; fi
  done
  echo "$least"
}
# Peak resident memory in MiB of one run (the largest of its processes).
peak_mib() {
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1 || true
  echo $(( $(tail -n 1 "$work/peak") / 1024 ))
}

sequential() { xargs -0 grep -H "$@" -- <"$work/list" || true; }
parallel() { xargs -0 -P8 -n 256 grep -H "$@" -- <"$work/list" || true; }
probe_run() { "$probe" grep --unordered "$@" .; }

# Each search: its label, then the probe's words and grep's words split by "|"
# (the probe's patterns are extended regular expressions already).
searches=(
  "-n EXPORT_SYMBOL|-n EXPORT_SYMBOL"
  "-c -F mutex_lock|-c -F mutex_lock"
  "-n [a-z]+_[0-9]{2,}[a-z]|-n -E [a-z]+_[0-9]{2,}[a-z]"
  "-l -w dev|-l -w dev"
  "-n EMPTY|-n EMPTY"
)

printf "%-28s %9s %9s %9s %8s %8s %9s %9s %s\n" search probe_ms grep_ms xargsP8_ms vs_grep vs_P8 probe_MiB P8_MiB \
  same_output
for search in "${searches[@]}"; do
  read -r -a ours_words <<<"${search%%|*}"
  read -r -a their_words <<<"${search#*|}"
  # The empty pattern cannot pass through read: EMPTY stands for it.
  ours_words=("${ours_words[@]/#EMPTY/}")
  their_words=("${their_words[@]/#EMPTY/}")
  keep_lines=no
  [[ -z ${ours_words[-1]} ]] && keep_lines=yes
  ms_probe=$(measure probe probe_run "${ours_words[@]}")
  ms_grep=$(measure grep sequential "${their_words[@]}")
  ms_parallel=$(measure parallel parallel "${their_words[@]}")
  mib_probe=$(peak_mib "$probe" grep --unordered "${ours_words[@]}" .)
  mib_parallel=$(peak_mib bash -c 'xargs -0 -P8 -n 256 grep -H "$@" -- <"$0" || true' "$work/list" "${their_words[@]}")
  if [[ $keep_lines == yes ]]; then
    cp "$work/probe.out" "$work/ours"
    cp "$work/grep.out" "$work/theirs"
  else
    { grep -v -e ':0$' -e '^Binary file' -e ': binary file matches$' "$work/grep.out" || true; } | sort >"$work/theirs"
    { grep -v -e 'WARNING: stopped searching binary file' "$work/probe.out" || true; } | sort >"$work/ours"
  fi
  same=yes
  cmp -s "$work/ours" "$work/theirs" || same="no ($(diff "$work/ours" "$work/theirs" | grep -c '^[<>]') lines differ)"
  label="${ours_words[*]}"
  [[ $keep_lines == yes ]] && label="$label''"
  awk -v s="$label" -v p="$ms_probe" -v g="$ms_grep" -v x="$ms_parallel" -v mp="$mib_probe" -v mx="$mib_parallel" \
    -v same="$same" 'BEGIN {
    printf "%-28s %9d %9d %9d %8.2f %8.2f %9d %9d %s\n", s, p, g, x, p / g, p / x, mp, mx, same
  }'
done
echo "vs_grep, vs_P8: probe time over the sequential and the parallel grep (goal: vs_P8 at most 0.5)"
echo "load: $(uptime | sed 's/.*load average: //')"
