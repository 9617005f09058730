#!/usr/bin/env bash
# Benchmark of opening the library face over the Linux kernel sources (about
# 78,000 files, unpacked outside the repository by kernel_tree.sh) with no
# shard: abiOpen walks the tree and reads every file, so it is set beside one
# `git grep --no-index -c zzzzqqq` pass over the same tree, which also reads
# every file. Aim: at most 1.5x that pass; peak memory at most 1.3x the bytes
# held (plus postings, once the index builds them).
#
# Prints both wall times (best of three after a warm-up, page cache warm),
# their ratio, abiClose's time, the peak resident memory of the opening
# process, the bytes of the files held (those git lists as not ignored,
# without empty ones: what the walk indexes, near enough) and the ratio of
# the two.
#
#   bench/library_open.sh [BUILD_DIR]     (default: build-bench, built here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-bench-library-open >/dev/null
bench=$build/bench/prask-bench-library-open

source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Best wall time in ms of three runs after a warm-up; the output of the best
# run is kept in $work/best.out.
measure() {
  "$@" >"$work/out" 2>/dev/null || true
  local least=0
  for _ in 1 2 3; do
    local t0 t1 ms
    t0=$(now)
    "$@" >"$work/out" 2>/dev/null || true
    t1=$(now)
    ms=$(( (t1 - t0) / 1000000 ))
    if (( least == 0 || ms < least )); then
      least=$ms
      cp "$work/out" "$work/best.out"
    fi
  done
  echo "$least"
}

ms_grep=$(measure git grep --no-index -c zzzzqqq)
ms_process=$(measure "$bench" .)
read -r _ open_ms _ close_ms _ base_kib _ peak_kib <"$work/best.out"
held=$(git ls-files -z --others --exclude-standard | xargs -0 stat -c %s -- | awk '$1 > 0 { s += $1 } END { print s }')

awk -v g="$ms_grep" -v p="$ms_process" -v o="$open_ms" -v c="$close_ms" -v b="$base_kib" -v k="$peak_kib" \
    -v h="$held" 'BEGIN {
  printf "%9s %9s %8s %8s %6s %9s %9s %6s\n", "grep_ms", "open_ms", "close_ms", "run_ms", "ratio", "peak_MiB",
         "held_MiB", "mem"
  printf "%9d %9d %8d %8d %6.2f %9.0f %9.0f %6.2f\n", g, o, c, p, o / g, k / 1024, h / 1048576, k * 1024 / h
}'
echo "run_ms: the whole bench process; ratio: open_ms / grep_ms; mem: peak / held"
echo "goals: ratio at most 1.5; mem at most 1.3 (plus postings)"
