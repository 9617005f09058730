#!/usr/bin/env bash
# Benchmark of `prask SYMBOL` on the Linux kernel sources (about 78,000 files,
# unpacked outside the repository by kernel_tree.sh) against
# `git grep --no-index -n -w SYMBOL` over the same tree, page cache warm, for
# symbols of different frequency and one with no use. The whole report should
# take no more wall time than grep, with peak memory at most 1.2x the bytes of
# the loaded corpus.
#
# Per symbol, after one warm-up of each, it runs IMPACT_PAIRS pairs (default
# 7), grep and prask back to back, the order swapped from one pair to the
# next, so a load that changes while the script runs falls on both alike. It
# prints the median wall time of each, the median of the pairs' ratios, the
# processor time of one more prask run (user + system, all threads) and its
# peak resident memory over the corpus bytes (the loader's "doc bytes" trace
# line); then the median of three runs of each phase, as
# prask-bench-impact-phases times them: load, per-file scan, dependencies,
# ripple and twin sketches (the last three side by side). The load average
# before and after says how busy the machine was.
#
#   bench/impact.sh [BUILD_DIR]     (default: build-bench, built here)
#
# IMPACT_SYMBOLS replaces the symbol list; ZODE_WORKERS sets prask's loader
# thread count (git grep uses its own default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask prask-bench-impact-phases >/dev/null
prask=$build/src/prask
phases=$build/bench/prask-bench-impact-phases

source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"
read -r -a symbols <<<"${IMPACT_SYMBOLS:-kmalloc_array dev_pm_ops spin_lock kfree prask_nowhere_symbol}"
pairs=${IMPACT_PAIRS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Wall time in ms of one run.
wall() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || true
  t1=$(now)
  echo $(( (t1 - t0) / 1000000 ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
printf '%-22s %8s %8s %6s %8s %8s %9s %5s %7s %6s %7s %7s %8s\n' symbol grep_ms prask_ms ratio cpu_ms peak_MiB \
  corpus_MiB mem load scan deps ripple sketches
for symbol in "${symbols[@]}"; do
  grep_cmd=(git grep --no-index -n -w "$symbol")
  prask_cmd=("$prask" "$symbol" .)
  wall "${grep_cmd[@]}" >/dev/null
  wall "${prask_cmd[@]}" >/dev/null
  : >"$work/grep" && : >"$work/prask" && : >"$work/ratio"
  for ((pair = 0; pair < pairs; ++pair)); do
    if ((pair % 2 == 0)); then
      g=$(wall "${grep_cmd[@]}"); p=$(wall "${prask_cmd[@]}")
    else
      p=$(wall "${prask_cmd[@]}"); g=$(wall "${grep_cmd[@]}")
    fi
    echo "$g" >>"$work/grep"
    echo "$p" >>"$work/prask"
    awk -v g="$g" -v p="$p" 'BEGIN { printf "%.4f\n", p / (g > 0 ? g : 1) }' >>"$work/ratio"
  done

  ZODE_TRACE=index /usr/bin/time -v -o "$work/time" "${prask_cmd[@]}" >/dev/null 2>"$work/err" || true
  peak_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  cpu_s=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$work/time")
  corpus_mib=$(sed -n 's/.*doc bytes \([0-9.]*\) MiB.*/\1/p' "$work/err" | tail -n 1)

  : >"$work/phases"
  for _ in 1 2 3; do "$phases" "$symbol" . >>"$work/phases"; done
  # "load L scan S dependencies D ripple R sketches K related A"
  phase() { awk -v f="$1" '{ for (i = 1; i < NF; i += 2) if ($i == f) print $(i + 1) }' "$work/phases" | median; }

  awk -v s="$symbol" -v g="$(median <"$work/grep")" -v p="$(median <"$work/prask")" \
      -v r="$(median <"$work/ratio")" -v u="$cpu_s" -v k="$peak_kib" -v m="${corpus_mib:-0}" \
      -v l="$(phase load)" -v sc="$(phase scan)" -v d="$(phase dependencies)" -v rp="$(phase ripple)" \
      -v sk="$(phase sketches)" 'BEGIN {
    peak = k / 1024
    printf "%-22s %8d %8d %6.2f %8d %8.0f %9.0f %5.2f %7d %6d %7d %7d %8d\n", s, g, p, r, u * 1000, peak, m,
           (m > 0 ? peak / m : 0), l, sc, d, rp, sk
  }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goals: ratio (median of the pairs' prask / grep) at most 1; mem (peak / corpus) at most 1.2"
