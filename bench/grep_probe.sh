#!/usr/bin/env bash
# Benchmark of the walker's search mode printing grep-style: `prask-probe grep`
# over the Linux kernel sources (unpacked outside the repository by
# kernel_tree.sh) into a pipe, beside GNU grep over the walker's own file list,
# once as one sequential `xargs -0 grep` and once as `xargs -0 -P8 grep`.
# Aim: at least as fast as the parallel grep.
#
# Two searches: `-n EXPORT_SYMBOL` and `-c -F mutex_lock`. Prints the best wall
# time of three runs (after a warm-up) of each, the ratios to both greps, and
# whether the outputs agree line for line after sorting (grep's lines for
# binary files and -c's zero counts left out, as the probe prints neither).
# ZODE_MAX_OUTPUT_TOKENS=0 so the output cap does not cut the probe's output.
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
# Best wall time in ms of three runs after a warm-up, output into a pipe; the
# output of the last run is kept in $work/$1.out.
measure() {
  local name=$1
  shift
  local least=0
  for round in 0 1 2 3; do
    local t0 t1 ms
    t0=$(now)
    "$@" | cat >"$work/$name.out"
    t1=$(now)
    ms=$(( (t1 - t0) / 1000000 ))
    if (( round > 0 && (least == 0 || ms < least) )); then least=$ms; fi
  done
  echo "$least"
}

sequential() { xargs -0 grep -H "$@" -- <"$work/list" || true; }
parallel() { xargs -0 -P8 -n 256 grep -H "$@" -- <"$work/list" || true; }

printf "%-24s %9s %9s %9s %8s %8s %s\n" search probe_ms grep_ms xargsP8_ms vs_grep vs_P8 same_output
for search in "-n EXPORT_SYMBOL" "-c -F mutex_lock"; do
  read -r -a words <<<"$search"
  ms_probe=$(measure probe "$probe" grep "${words[@]}" .)
  ms_grep=$(measure grep sequential "${words[@]}")
  ms_parallel=$(measure parallel parallel "${words[@]}")
  { grep -v -e ':0$' -e '^Binary file' -e ': binary file matches$' "$work/grep.out" || true; } | sort >"$work/theirs"
  { grep -v -e 'WARNING: stopped searching binary file' "$work/probe.out" || true; } | sort >"$work/ours"
  same=yes
  cmp -s "$work/ours" "$work/theirs" || same="no ($(diff "$work/ours" "$work/theirs" | grep -c '^[<>]') lines differ)"
  awk -v s="$search" -v p="$ms_probe" -v g="$ms_grep" -v x="$ms_parallel" -v same="$same" 'BEGIN {
    printf "%-24s %9d %9d %9d %8.2f %8.2f %s\n", s, p, g, x, p / g, p / x, same
  }'
done
echo "vs_grep, vs_P8: probe time over the sequential and the parallel grep (goal: vs_P8 at most 1)"
