#!/usr/bin/env bash
# Benchmark of `prask SYMBOL` on the Linux kernel sources (about 78,000 files,
# unpacked outside the repository by kernel_tree.sh) against
# `git grep --no-index -n -w SYMBOL` over the same tree and against eight GNU
# greps side by side over its file list (`xargs -0 -P8 grep -n -w`, the list
# cut in eight), page cache warm, for symbols of different frequency and one
# with no use. Goals: prask at most 1.0x git grep's wall time (aim 0.5x) and
# at most 1.5x the parallel greps', with no more minor page faults than git
# grep and peak memory at most 0.5x the bytes of the loaded corpus.
#
# Per symbol, after one warm-up of each, it runs IMPACT_PAIRS rounds (default
# 8) of git grep, the parallel greps and prask back to back, the order
# rotated every second round and reversed every other one, so a load that
# changes while the script runs falls on all alike and none always runs right
# after the same other. It prints the median wall time of each, the
# medians of the rounds' ratios, then from one more run of each under GNU
# time their minor page faults and system time, prask's processor time (user
# + system, all threads) and its peak resident memory over the corpus bytes
# (the loader's "doc bytes" trace line); then the median of three runs of
# each phase, as prask-bench-impact-phases times them: load, per-file scan and
# the shared pass after it in wall time, and that pass's parts apart, in
# processor time summed over its threads: reading the files again,
# dependencies, ripple and twin sketches. The
# machine may be shared: each row ends with the one-minute load average at
# its end, and the load before and after is printed.
#
#   bench/impact.sh [BUILD_DIR]     (default: build-bench, built here)
#
# BENCH_BASE=COMMIT runs that commit's prask too (exported and built in
# Release under $PRASK_KERNEL_DIR/prask-base-COMMIT by base_build.sh), in the
# same rotated rounds; each row then ends with its median wall time, the
# median of the rounds' prask / base ratios, and from one run under GNU time
# its minor page faults, processor time and peak memory.
# IMPACT_SYMBOLS replaces the symbol list; ZODE_WORKERS sets prask's loader
# thread count (git grep uses its own default). Needs GNU time
# (tools/install-deps --bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask prask-bench-impact-phases >/dev/null
prask=$build/src/prask
phases=$build/bench/prask-bench-impact-phases

source "$here/kernel_tree.sh"
base_prask=
if [[ -n ${BENCH_BASE:-} ]]; then
  source "$here/base_build.sh"
  base_build prask
  base_prask=$base_build/src/prask
fi
cd "$KERNEL_TREE"
read -r -a symbols <<<"${IMPACT_SYMBOLS:-kmalloc_array dev_pm_ops spin_lock kfree prask_nowhere_symbol}"
pairs=${IMPACT_PAIRS:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files git grep searches, for the GNU greps: eight lists of equal length.
git ls-files -z --others --exclude-standard >"$work/files"
listed=$(tr -cd '\0' <"$work/files" | wc -c)
per_grep=$(( (listed + 7) / 8 ))

now() { date +%s%N; }
# Wall time in ms of one run.
wall() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>&1 || true
  t1=$(now)
  echo $(( (t1 - t0) / 1000000 ))
}
# Wall time in ms of one run of the command named $1.
run() {
  case $1 in
    grep) wall "${grep_cmd[@]}" ;;
    pgrep) wall "${pgrep_cmd[@]}" ;;
    prask) wall "${prask_cmd[@]}" ;;
    base) wall "${base_cmd[@]}" ;;
  esac
}
runners=(grep pgrep prask)
if [[ -n $base_prask ]]; then runners+=(base); fi
n_runners=${#runners[@]}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / (b > 0 ? b : 1) }'; }
# "faults system_ms user_ms peak_KiB" of one run under GNU time.
measure() {
  /usr/bin/time -f '%R %S %U %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  # The figures are the last line: GNU time puts a line on a non-zero exit
  # (xargs exits 123 when one grep finds nothing) before them.
  tail -n 1 "$work/time" | awk '{ printf "%d %d %d %d\n", $1, $2 * 1000, $3 * 1000, $4 }'
}
loadavg() { cut -d' ' -f1 /proc/loadavg; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; $listed files, $per_grep per GNU grep"
printf '%-20s %7s %7s %7s %5s %5s %7s %7s %7s %6s %6s %6s %7s %6s %9s %5s %6s %6s %7s %6s %6s %6s %7s %5s' symbol \
  ggrep_ms pgrep_ms prask_ms r_gg r_pg flt_gg flt_pg flt_pr sys_gg sys_pg sys_pr cpu_pr peak corpus_MiB mem \
  load scan related reads deps ripple sketch loadav
if [[ -n $base_prask ]]; then printf ' %7s %5s %7s %7s %6s' base_ms r_bs flt_bs cpu_bs peak_bs; fi
echo
for symbol in "${symbols[@]}"; do
  grep_cmd=(git grep --no-index -n -w "$symbol")
  pgrep_cmd=(xargs -0 -P8 -n "$per_grep" -a "$work/files" grep -n -w "$symbol")
  prask_cmd=("$prask" "$symbol" .)
  base_cmd=("$base_prask" "$symbol" .)
  for name in "${runners[@]}"; do
    run "$name" >/dev/null
    : >"$work/$name"
  done
  : >"$work/ratio" && : >"$work/pratio" && : >"$work/bratio"
  for ((pair = 0; pair < pairs; ++pair)); do
    # The order rotates back by one every second round (grep pgrep prask,
    # prask grep pgrep, ...), and every odd round runs the round before it
    # backwards: a run right after another that freed much memory gets it
    # back cheaper, so over an even number of rounds each runner follows each
    # other one as often as it goes before it.
    rot=$(( (pair / 2) % n_runners ))
    for ((k = 0; k < n_runners; ++k)); do
      j=$(( pair % 2 ? n_runners - 1 - k : k ))
      name=${runners[(j - rot + n_runners) % n_runners]}
      run "$name" >>"$work/$name"
    done
    p=$(tail -n 1 "$work/prask")
    ratio "$p" "$(tail -n 1 "$work/grep")" >>"$work/ratio"
    ratio "$p" "$(tail -n 1 "$work/pgrep")" >>"$work/pratio"
    if [[ -n $base_prask ]]; then ratio "$p" "$(tail -n 1 "$work/base")" >>"$work/bratio"; fi
  done

  read -r gg_flt gg_sys _ _ < <(measure "${grep_cmd[@]}")
  read -r pg_flt pg_sys _ _ < <(measure "${pgrep_cmd[@]}")
  read -r pr_flt pr_sys pr_user pr_peak < <(ZODE_TRACE=index measure "${prask_cmd[@]}")
  corpus_mib=$(sed -n 's/.*doc bytes \([0-9.]*\) MiB.*/\1/p' "$work/err" | tail -n 1)
  if [[ -n $base_prask ]]; then read -r bs_flt bs_sys bs_user bs_peak < <(measure "${base_cmd[@]}"); fi

  : >"$work/phases"
  for _ in 1 2 3; do "$phases" "$symbol" . >>"$work/phases"; done
  # "load L scan S related A reads F dependencies D ripple R sketches K"
  phase() { awk -v f="$1" '{ for (i = 1; i < NF; i += 2) if ($i == f) print $(i + 1) }' "$work/phases" | median; }

  awk -v s="$symbol" -v g="$(median <"$work/grep")" -v q="$(median <"$work/pgrep")" -v p="$(median <"$work/prask")" \
      -v r="$(median <"$work/ratio")" -v rq="$(median <"$work/pratio")" \
      -v fg="$gg_flt" -v fq="$pg_flt" -v fp="$pr_flt" -v sg="$gg_sys" -v sq="$pg_sys" -v sp="$pr_sys" \
      -v u="$((pr_user + pr_sys))" -v k="$pr_peak" -v m="${corpus_mib:-0}" \
      -v l="$(phase load)" -v sc="$(phase scan)" -v rl="$(phase related)" -v rd="$(phase reads)" \
      -v d="$(phase dependencies)" -v rp="$(phase ripple)" -v sk="$(phase sketches)" -v la="$(loadavg)" 'BEGIN {
    peak = k / 1024
    printf "%-20s %7d %7d %7d %5.2f %5.2f %7d %7d %7d %6d %6d %6d %7d %6.0f %9.0f %5.2f %6d %6d %7d %6d %6d %6d %7d %5s",
           s, g, q, p, r, rq, fg, fq, fp, sg, sq, sp, u, peak, m, (m > 0 ? peak / m : 0), l, sc, rl, rd, d, rp, sk, la
  }'
  if [[ -n $base_prask ]]; then
    awk -v b="$(median <"$work/base")" -v r="$(median <"$work/bratio")" -v f="$bs_flt" -v u="$((bs_user + bs_sys))" \
        -v k="$bs_peak" 'BEGIN { printf " %7d %5.2f %7d %7d %6.0f", b, r, f, u, k / 1024 }'
  fi
  echo
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "r_gg, r_pg: medians of the rounds' prask / git grep and prask / parallel GNU grep; flt: minor page faults;"
echo "sys, cpu: ms; peak: MiB; mem: peak / corpus; load .. sketch: phase medians in ms (load, scan, related: wall;"
echo "reads .. sketch: the shared pass's parts, processor time over its threads); loadav: at the row's end"
if [[ -n $base_prask ]]; then
  echo "base: prask of $base_commit; base_ms: its median wall time; r_bs: the rounds' median prask / base;"
  echo "flt_bs, cpu_bs, peak_bs: its minor page faults, processor ms and peak MiB"
fi
echo "goals: r_gg at most 1.0 (aim 0.5), r_pg at most 1.5, flt_pr at most flt_gg, mem at most 0.5"
