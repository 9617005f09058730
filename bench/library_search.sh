#!/usr/bin/env bash
# Benchmark of searching through the library face over the Linux kernel
# sources (unpacked outside the repository by kernel_tree.sh): after one
# abiOpen, BENCH_RUNS runs (default 5) of each case through
# prask-bench-library-search, which loads the library with dlopen: searches
# with a callback counting lines, the empty pattern (every line, about 35.7
# million), callbacks that stop the search at hit 1,000,000 and at the first
# hit, a collect drained in batches, and the indexed query. Beside each, as
# many runs of `git grep --no-index --exclude-standard -I -n` into `wc -l`
# over the same tree (git leaves out what the ignore files name, as the
# library's walk does), or `git grep -q` for the query; the ratios are to
# that run. When the line counts differ, git grep is run once more, untimed,
# over the library's own file list (xargs splits it into several runs, which
# would not time one search), and a note gives the lines it found there.
#
# Per case it prints the medians of wall time, processor time (all threads;
# for git grep, every process of the pipeline) and minor page faults, the
# library's peak memory above the open handle, and both line counts; the
# load average before and after, as the machine may be shared. The library's
# runs come first (one open), then the base library's, then git grep's.
#
# BENCH_BASE=COMMIT runs the same cases, but for the empty pattern and the
# stopped searches (an older library holds every hit in memory), against the
# library of that commit too: exported with git archive and built in Release
# once under $PRASK_KERNEL_DIR/prask-base-COMMIT, outside the repository, by
# base_build.sh, which the other benchmarks with a base share.
# BENCH_CASES (names separated by spaces) runs only those cases.
#
#   bench/library_search.sh [BUILD_DIR]     (default: build-bench, built here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")
runs=${BENCH_RUNS:-5}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-bench-library-search >/dev/null
bench=$build/bench/prask-bench-library-search
library=$build/lib/libprask.so

source "$here/kernel_tree.sh"
base_library=
if [[ -n ${BENCH_BASE:-} ]]; then
  source "$here/base_build.sh"
  base_build prask_shared
  base_library=$base_build/lib/libprask.so
fi

cd "$KERNEL_TREE"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | the bench's options | git grep's flag, or "none" for no peer, or
# "query" for git grep -q | base: whether the base library runs it | pattern
all_cases=(
  "kmalloc_array|-F|-F|base|kmalloc_array"
  "return|-E|-E|base|return"
  "return_fixed|-F|-F|base|return"
  "export|-E|-E|base|EXPORT_SYMBOL"
  "export_init|-E|-E|base|EXPORT_SYMBOL\\(\\w+_init\\)"
  "name_digits|-E|-E|base|[a-z]+_[0-9]{2,}[a-z]"
  "every_line|-E|-E|-|"
  "stop_1m|-s 1000000 -E|none|-|x*"
  "stop_first|-s 1 -E|none|-|"
  "collect_return|-c -F|-F|base|return"
  "query_absent|-q -F|query|base|zzzzqqqxyzzy"
  "query_present|-q -F|query|base|kmalloc_array"
)
cases=()
for c in "${all_cases[@]}"; do
  if [[ -z ${BENCH_CASES:-} || " $BENCH_CASES " == *" ${c%%|*} "* ]]; then cases+=("$c"); fi
done

# The bench's arguments for the cases; $1 "base" keeps those the base runs.
bench_args() {
  local c options base pattern words
  for c in "${cases[@]}"; do
    IFS='|' read -r _ options _ base pattern <<<"$c"
    if [[ $1 == base && $base != base ]]; then continue; fi
    # Every case resets the options the others set.
    read -r -a words <<<"-k -s 0 $options"
    printf '%s\0' "${words[@]}" "$pattern"
  done
}

# The value after the word $1 on each line of the bench's output.
field() { awk -v f="$1" '{ for (i = 1; i < NF; i += 2) if ($i == f) { print $(i + 1); break } }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
now() { date +%s%N; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
mapfile -d '' -t args < <(bench_args ours)
"$bench" "$library" -r "$runs" -l "$work/files" "${args[@]}" >"$work/ours.out"
if [[ -n $base_library ]]; then
  mapfile -d '' -t args < <(bench_args base)
  "$bench" "$base_library" -r "$runs" "${args[@]}" >"$work/base.out"
fi

# "wall_ms cpu_ms faults" of one run of the shell code $1 with the arguments
# after it, all its processes counted; what it prints goes to $work/peer.out.
peer_run() {
  local code=$1 t0 t1
  shift
  t0=$(now)
  /usr/bin/time -f '%U %S %R' -o "$work/time" sh -c "$code" sh "$@" >"$work/peer.out" 2>/dev/null || true
  t1=$(now)
  # The figures are the last line: GNU time puts a line on a non-zero exit before them.
  tail -n 1 "$work/time" | awk -v w=$(( (t1 - t0) / 1000000 )) '{ printf "%d %d %d\n", w, ($1 + $2) * 1000, $3 }'
}
# "wall_ms cpu_ms faults lines" of git grep: the medians of $runs runs, the
# lines (or the query's answer) of the last.
peer_median() {
  : >"$work/peer.runs"
  for _ in $(seq "$runs"); do peer_run "$@" >>"$work/peer.runs"; done
  echo "$(cut -d' ' -f1 "$work/peer.runs" | median) $(cut -d' ' -f2 "$work/peer.runs" | median)" \
    "$(cut -d' ' -f3 "$work/peer.runs" | median) $(tr -d ' ' <"$work/peer.out")"
}
tree_grep='git grep --no-index --exclude-standard -I -n "$1" -e "$2" | wc -l'
list_grep='xargs -0 git grep --no-index -I -n "$1" -e "$2" -- <"$3" | wc -l'
query_grep='if git grep --no-index --exclude-standard -I -q "$1" -e "$2"; then echo 1; else echo 0; fi'

mapfile -t ours < <(grep '^search_ms' "$work/ours.out")
mapfile -t base < <(grep -s '^search_ms' "$work/base.out" || true)
notes=()
declare -A peer_seen
printf '%-15s %8s %8s %8s %8s %9s %8s %8s %8s %8s %8s %9s %7s %7s\n' case lib_ms lib_cpu lib_flt peak_MiB \
  lib_lines base_ms base_cpu peer_ms peer_cpu peer_flt peer_lines lib/pr lib/bs
i=0 b=0
for c in "${cases[@]}"; do
  IFS='|' read -r name _ peer runs_base pattern <<<"$c"
  lib=${ours[$i]}
  lib_lines=$(field lines <<<"$lib")
  base_ms=- base_cpu=-
  if [[ -n $base_library && $runs_base == base ]]; then
    base_ms=$(field search_ms <<<"${base[$b]}")
    base_cpu=$(field cpu_ms <<<"${base[$b]}")
    base_lines=$(field lines <<<"${base[$b]}")
    if [[ $base_lines != "$lib_lines" ]]; then notes+=("$name: the base library found $base_lines lines"); fi
    b=$((b + 1))
  fi
  # Cases with the same git grep share its runs.
  if [[ -z ${peer_seen[$peer|$pattern]:-} ]]; then
    case $peer in
      none) peer_seen[$peer|$pattern]="- - - -" ;;
      query) peer_seen[$peer|$pattern]="$(peer_median "$query_grep" -F "$pattern")" ;;
      *)
        read -r peer_ms peer_cpu peer_flt peer_lines < <(peer_median "$tree_grep" "$peer" "$pattern")
        peer_seen[$peer|$pattern]="$peer_ms $peer_cpu $peer_flt $peer_lines"
        if [[ $peer_lines != "$lib_lines" ]]; then
          peer_run "$list_grep" "$peer" "$pattern" "$work/files" >/dev/null
          notes+=("$name: git grep found $peer_lines lines over the tree, $(tr -d ' ' <"$work/peer.out") over the library's files")
        fi
        ;;
    esac
  fi
  read -r peer_ms peer_cpu peer_flt peer_lines <<<"${peer_seen[$peer|$pattern]}"
  awk -v n="$name" -v l="$(field search_ms <<<"$lib")" -v u="$(field cpu_ms <<<"$lib")" \
      -v f="$(field faults <<<"$lib")" -v k="$(field peak_kb <<<"$lib")" -v a="$lib_lines" -v bm="$base_ms" \
      -v bc="$base_cpu" -v p="$peer_ms" -v pc="$peer_cpu" -v pf="$peer_flt" -v pl="$peer_lines" '
    function ratio(x, y) { return y == "-" ? "-" : sprintf("%.2f", x / (y > 0 ? y : 1)) }
    BEGIN {
      printf "%-15s %8d %8d %8d %8.1f %9s %8s %8s %8s %8s %8s %9s %7s %7s\n", n, l, u, f, k / 1024, a, bm, bc,
             p, pc, pf, pl, ratio(l, p), ratio(l, bm)
    }'
  i=$((i + 1))
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
for note in "${notes[@]}"; do echo "$note"; done
echo "ms: median wall time; cpu: median processor ms (git grep: its whole pipeline); flt: median minor page faults"
echo "peak_MiB: the library's peak resident memory over the runs less that of the open handle"
echo "lines: lines reported (stop_*: where the callback stopped; collect_*: hits drained; query_*: the answer)"
echo "base: the library of BENCH_BASE; peer: git grep -n over the tree into wc -l (query_*: git grep -q)"
echo "lib/pr: lib_ms / peer_ms; lib/bs: lib_ms / base_ms"
