#!/usr/bin/env bash
# Benchmark of opening the library face over the Linux kernel sources (about
# 78,000 files, unpacked outside the repository by kernel_tree.sh) with no
# shard: abiOpen walks the tree and reads every file, so it is set beside one
# `git grep --no-index -c zzzzqqq` pass over the same tree, which also reads
# every file. Goals: the open at most 2.0x that pass, at most 100,000 minor
# page faults in the opening process, peak memory at most 1.8 GB.
#
# After a warm-up of each (page cache warm), BENCH_RUNS rounds (default 4, an
# even count) run git grep, the bench and the base's bench (below), the two
# benches in turns first, so that each runs as often right after git grep
# (whose freed memory makes the next run's fresh pages cost the most) as
# second; each keeps its fastest run. Prints, per run, the wall time,
# processor time (user + system, all threads) and minor page faults (GNU
# time), and for the benches the open's and abiClose's time and the peak
# resident memory of the opening process; the open's ratio to the git grep
# pass, ours to the base's, the bytes of the files held (those git lists as
# not ignored, without empty ones: what the walk indexes, near enough)
# against the peak, and the load average before and after, as the machine
# may be shared.
#
#   bench/library_open.sh [BUILD_DIR]     (default: build-bench, built here)
#
# BENCH_BASE=COMMIT runs that commit's prask-bench-library-open too (exported
# and built in Release under $PRASK_KERNEL_DIR/prask-base-COMMIT by
# base_build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")
runs=${BENCH_RUNS:-4}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-bench-library-open >/dev/null
bench=$build/bench/prask-bench-library-open

source "$here/kernel_tree.sh"
base_bench=
if [[ -n ${BENCH_BASE:-} ]]; then
  source "$here/base_build.sh"
  base_build -DPRASK_BENCH=ON prask-bench-library-open
  base_bench=$base_build/bench/prask-bench-library-open
fi
cd "$KERNEL_TREE"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# One run of $2... under GNU time. When it is the fastest of $1's so far, its
# "wall_ms cpu_ms faults" go to $work/$1.best and its output to $work/$1.out.
run() {
  local name=$1 t0 t1 figures
  shift
  t0=$(now)
  /usr/bin/time -f '%U %S %R' -o "$work/time" "$@" >"$work/out" 2>/dev/null || true
  t1=$(now)
  # The figures are the last line: GNU time puts a line on a non-zero exit before them.
  figures=$(tail -n 1 "$work/time" | awk -v w=$(( (t1 - t0) / 1000000 )) '{ printf "%d %d %d\n", w, ($1 + $2) * 1000, $3 }')
  if [[ ! -s $work/$name.best ]] || (( ${figures%% *} < $(cut -d' ' -f1 "$work/$name.best") )); then
    echo "$figures" >"$work/$name.best"
    cp "$work/out" "$work/$name.out"
  fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
run grep git grep --no-index -c zzzzqqq
run ours "$bench" .
[[ -n $base_bench ]] && run base "$base_bench" .
rm -f "$work"/*.best
for ((round = 0; round < runs; ++round)); do
  run grep git grep --no-index -c zzzzqqq
  if [[ -z $base_bench ]]; then
    run ours "$bench" .
  elif (( round % 2 == 0 )); then
    run ours "$bench" . && run base "$base_bench" .
  else
    run base "$base_bench" . && run ours "$bench" .
  fi
done
held=$(git ls-files -z --others --exclude-standard | xargs -0 stat -c %s -- | awk '$1 > 0 { s += $1 } END { print s }')

read -r grep_ms grep_cpu grep_flt <"$work/grep.best"
printf '%-14s %8s %8s %8s %8s %8s %8s %7s %6s\n' run wall_ms cpu_ms faults open_ms close_ms peak_MiB open/gr mem
printf '%-14s %8d %8d %8d\n' "git grep" "$grep_ms" "$grep_cpu" "$grep_flt"
# Prints the row of bench $1 (named $2) and sets its figures in row_*.
row() {
  read -r row_ms row_cpu row_flt <"$work/$1.best"
  read -r _ row_open _ row_close _ _ _ row_peak <"$work/$1.out"
  awk -v n="$2" -v w="$row_ms" -v c="$row_cpu" -v f="$row_flt" -v o="$row_open" -v x="$row_close" -v k="$row_peak" \
      -v g="$grep_ms" -v h="$held" 'BEGIN {
    printf "%-14s %8d %8d %8d %8d %8d %8.0f %7.2f %6.2f\n", n, w, c, f, o, x, k / 1024, o / (g > 0 ? g : 1), k * 1024 / h
  }'
}
row ours "bench"
if [[ -n $base_bench ]]; then
  ours=("$row_ms" "$row_cpu" "$row_flt" "$row_open" "$row_close" "$row_peak")
  row base "base $base_commit"
  awk -v a="${ours[*]}" -v b="$row_ms $row_cpu $row_flt $row_open $row_close $row_peak" 'BEGIN {
    split(a, x); split(b, y)
    printf "%-14s", "ours/base"
    for (i = 1; i <= 6; ++i) printf " %8.3f", x[i] / (y[i] > 0 ? y[i] : 1)
    printf "\n"
  }'
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v h="$held" 'BEGIN { printf "held: %.0f MiB\n", h / 1048576 }'
echo "fastest of $runs runs; wall_ms: the whole process; cpu: user + system ms; faults: minor page faults;"
echo "open/gr: open_ms / git grep's wall_ms; mem: peak / held"
echo "goals: open/gr at most 2.0; bench faults at most 100,000; peak at most 1.8 GB (1717 MiB)"
