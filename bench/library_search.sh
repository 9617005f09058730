#!/usr/bin/env bash
# Benchmark of searching through the library face over the Linux kernel
# sources (unpacked outside the repository by kernel_tree.sh): after one
# abiOpen, the median abiSearch time (a callback counting lines) for four
# patterns, beside `git grep --no-index -n` over the same files (median of as
# many runs; git leaves out what the ignore files name, as the library's walk
# does). Both line counts are printed; when they differ, git grep is run again
# over the library's own file list, so the two search the same set.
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

source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Median wall time in ms of $runs runs; the output of the last is in $work/peer.out.
median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(now)
    "$@" >"$work/peer.out" 2>/dev/null || true
    t1=$(now)
    times+=($(( (t1 - t0) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

# name, library flag (-F fixed or -E), git grep flags, pattern
cases=(
  "kmalloc_array|-F|-F|kmalloc_array"
  "return|-E|-E|return"
  "export_init|-E|-E|EXPORT_SYMBOL\\(\\w+_init\\)"
  "name_digits|-E|-E|[a-z]+_[0-9]{2,}[a-z]"
)

# name, pattern: literals for the indexed query
queries=(
  "absent|zzzzqqqxyzzy"
  "kmalloc_array|kmalloc_array"
)

args=(-r "$runs" -l "$work/files")
for c in "${cases[@]}"; do
  IFS='|' read -r _ lib_flag _ pattern <<<"$c"
  args+=("$lib_flag" "$pattern")
done
args+=(-q -F)
for q in "${queries[@]}"; do args+=("${q#*|}"); done
"$bench" "${args[@]}" >"$work/library.out"
read -r _ open_ms <"$work/library.out"
echo "abiOpen: $open_ms ms; load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
printf "%-12s %8s %10s %8s %10s %8s %10s %6s\n" case lib_ms lib_lines peer_ms peer_lines list_ms list_lines ratio
i=0
while read -r _ lib_ms _ lib_lines _ _; do
  IFS='|' read -r name _ peer_flag pattern <<<"${cases[$i]}"
  peer_ms=$(median_ms git grep --no-index --exclude-standard -I -n "$peer_flag" -e "$pattern")
  peer_lines=$(wc -l <"$work/peer.out")
  list_ms=- list_lines=- same_ms=$peer_ms
  if [[ $peer_lines != "$lib_lines" ]]; then
    list_ms=$(median_ms sh -c 'xargs -0 git grep --no-index -I -n "$0" -e "$1" -- <"$2"' \
      "$peer_flag" "$pattern" "$work/files")
    list_lines=$(wc -l <"$work/peer.out")
    same_ms=$list_ms
  fi
  awk -v n="$name" -v l="$lib_ms" -v a="$lib_lines" -v p="$peer_ms" -v b="$peer_lines" -v q="$list_ms" \
      -v c="$list_lines" -v s="$same_ms" \
    'BEGIN { printf "%-12s %8d %10s %8d %10s %8s %10s %6.2f\n", n, l, a, p, b, q, c, l / (s > 0 ? s : 1) }'
  i=$((i + 1))
done < <(grep '^search_ms' "$work/library.out" | head -n "${#cases[@]}")
echo "peer: git grep over the tree; list: git grep over the library's file list (run when the line counts differ;"
echo "xargs splits it into several runs); ratio: lib_ms / the peer run over the same files"
printf "%-14s %8s %10s %8s %11s %6s\n" query lib_ms lib_answer peer_ms peer_answer ratio
i=0
while read -r _ lib_ms _ lib_answer _ _; do
  IFS='|' read -r name pattern <<<"${queries[$i]}"
  peer_ms=$(median_ms git grep --no-index --exclude-standard -I -q -F -e "$pattern")
  peer_answer=0
  if git grep --no-index --exclude-standard -I -q -F -e "$pattern" 2>/dev/null; then peer_answer=1; fi
  awk -v n="$name" -v l="$lib_ms" -v p="$peer_ms" -v a="$lib_answer" -v b="$peer_answer" \
    'BEGIN { printf "%-14s %8d %10s %8d %11s %6.2f\n", n, l, a, p, b, l / (p > 0 ? p : 1) }'
  i=$((i + 1))
done < <(grep '^search_ms' "$work/library.out" | tail -n +"$((${#cases[@]} + 1))")
echo "query: the indexed query (flag 0x08) beside git grep -q; ratio: lib_ms / peer_ms"
