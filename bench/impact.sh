#!/usr/bin/env bash
# Benchmark of `prask SYMBOL` on the Linux kernel sources (about 78,000 files,
# unpacked outside the repository by kernel_tree.sh) against
# `git grep --no-index -n -w SYMBOL` over the same tree, page cache warm, for
# symbols of different frequency and one with no use. The whole report should
# take at most 2x grep's wall time (aim: below 1x), with peak memory at most
# 1.5x the bytes of the loaded corpus.
#
# Per symbol it prints both wall times (best of three after a warm-up), their
# ratio, prask's own load_ms and compute_ms (from its run summary on standard
# error, best run), its peak resident memory and processor time (user + system,
# all threads; /usr/bin/time -v, one more run), and the peak over the corpus
# bytes (the loader's "doc bytes" trace line). The processor time tells how
# far a busy machine stretched the wall times.
#
#   bench/impact.sh [BUILD_DIR]     (default: build-bench, built here)
#
# IMPACT_SYMBOLS replaces the symbol list; ZODE_WORKERS sets prask's loader
# thread count (git grep uses its own default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build-bench}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask >/dev/null
prask=$build/src/prask

source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"
read -r -a symbols <<<"${IMPACT_SYMBOLS:-kmalloc_array dev_pm_ops spin_lock kfree prask_nowhere_symbol}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Best wall time in ms of three runs after a warm-up; the command's standard
# error of the best run is kept in $work/best.err.
measure() {
  "$@" >"$work/out" 2>"$work/err" || true
  local least=0
  for _ in 1 2 3; do
    local t0 t1 ms
    t0=$(now)
    "$@" >"$work/out" 2>"$work/err" || true
    t1=$(now)
    ms=$(( (t1 - t0) / 1000000 ))
    if (( least == 0 || ms < least )); then
      least=$ms
      cp "$work/err" "$work/best.err"
    fi
  done
  echo "$least"
}

printf '%-22s %9s %9s %6s %8s %11s %8s %9s %9s %6s\n' symbol grep_ms prask_ms ratio load_ms compute_ms cpu_ms \
  peak_MiB corpus_MiB mem
for symbol in "${symbols[@]}"; do
  ms_grep=$(measure git grep --no-index -n -w "$symbol")
  ms_prask=$(measure "$prask" "$symbol" .)
  # The summary line: "... · load L ms · compute C ms".
  load_ms=$(sed -n 's/.* load \([0-9]*\) ms .*/\1/p' "$work/best.err" | tail -n 1)
  compute_ms=$(sed -n 's/.* compute \([0-9]*\) ms$/\1/p' "$work/best.err" | tail -n 1)

  ZODE_TRACE=index /usr/bin/time -v -o "$work/time" "$prask" "$symbol" . >"$work/out" 2>"$work/err" || true
  peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  cpu_s=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$work/time")
  corpus_mib=$(sed -n 's/.*doc bytes \([0-9.]*\) MiB.*/\1/p' "$work/err" | tail -n 1)

  awk -v s="$symbol" -v g="$ms_grep" -v p="$ms_prask" -v l="$load_ms" -v c="$compute_ms" \
      -v u="$cpu_s" -v k="$peak_kib" -v m="${corpus_mib:-0}" 'BEGIN {
    peak = k / 1024
    printf "%-22s %9d %9d %6.2f %8d %11d %8d %9.0f %10.0f %6.2f\n", s, g, p, p / g, l, c, u * 1000, peak, m,
           (m > 0 ? peak / m : 0)
  }'
done
echo "goals: ratio at most 2 (aim below 1); mem (peak / corpus) at most 1.5"
