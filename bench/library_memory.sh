#!/usr/bin/env bash
# What a host that keeps many handles and result sets pays for each: through
# prask-bench-library-memory, which loads libprask.so with dlopen, 20 handles
# are kept open at once over one tree and 50 result sets of one hit each are
# kept beside them; the growth of the resident memory over each step, divided
# by the count, is what one handle and one set hold. The trees: 1,789 files
# of about 100 bytes and 10 files (both made here), this repository's src/,
# and the kernel's drivers/net (unpacked outside the repository by
# kernel_tree.sh). Goals: a handle holds at most 2 MB over the 1,789 files,
# 0.5 MB over the 10, and over drivers/net no more than the base's; a set of
# one hit holds at most 0.5 MB.
#
# Prints per tree the files and their bytes (those git lists as not ignored,
# without empty ones, in a git tree), then per library the medians of
# BENCH_RUNS (3) runs of the MB per handle, the MB per set and the median
# open time; runs of ours and the base alternate, each first in turn.
#
#   bench/library_memory.sh [BUILD_DIR]     (default: build-bench, built here)
#
# BENCH_BASE=COMMIT runs that commit's library too (exported and built in
# Release under $PRASK_KERNEL_DIR/prask-base-COMMIT by base_build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")
runs=${BENCH_RUNS:-3}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-bench-library-memory >/dev/null
bench=$build/bench/prask-bench-library-memory
library=$build/lib/libprask.so

source "$here/kernel_tree.sh"
base_library=
if [[ -n ${BENCH_BASE:-} ]]; then
  source "$here/base_build.sh"
  base_build prask_shared
  base_library=$base_build/lib/libprask.so
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# N files of about 100 bytes under $1, 40 to a directory, each with one
# "return" line for the sets to find.
make_tree() {
  local dir=$1 n=$2 i
  for (( i = 0; i < n; ++i )); do
    mkdir -p "$dir/d$(( i / 40 ))"
    printf 'int value_%d(int x)\n{\n    /* file %d of the small tree */\n    return x + %d;\n}\n' \
      "$i" "$i" "$i" >"$dir/d$(( i / 40 ))/f$i.c"
  done
}
make_tree "$work/files1789" 1789
make_tree "$work/files10" 10
trees=("1,789 small files|$work/files1789" "10 small files|$work/files10" "prask src/|$repo/src"
       "drivers/net|$KERNEL_TREE/drivers/net")

# "files bytes" of the tree in $1 as its walk sees it, near enough.
tree_size() {
  if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$1" && git ls-files -z --cached --others --exclude-standard . | xargs -0 stat -c %s --)
  else
    find "$1" -type f -printf '%s\n'
  fi | awk '$1 > 0 { n += 1; s += $1 } END { printf "%d %d\n", n, s }'
}

# Runs library $2 over tree $3 and appends its figures to $work/$1.
run() {
  (cd "$3" && "$bench" "$2" .) | awk '{ print $2, $4, $6, $8 }' >>"$work/$1"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
printf '%-18s %6s %9s  %-8s %9s %9s %8s %6s\n' tree files text_MB library handle_MB set_MB open_ms hits
for entry in "${trees[@]}"; do
  name=${entry%%|*} dir=${entry#*|}
  key=${name//[^a-z0-9]/_}
  for (( round = 0; round < runs; ++round )); do
    if [[ -z $base_library ]]; then
      run "$key.ours" "$library" "$dir"
    elif (( round % 2 == 0 )); then
      run "$key.ours" "$library" "$dir" && run "$key.base" "$base_library" "$dir"
    else
      run "$key.base" "$base_library" "$dir" && run "$key.ours" "$library" "$dir"
    fi
  done
  read -r files bytes < <(tree_size "$dir")
  for side in ours base; do
    [[ -f $work/$key.$side ]] || continue
    label=$side
    [[ $side == base ]] && label=$base_commit
    handle=$(cut -d' ' -f1 "$work/$key.$side" | median)
    set=$(cut -d' ' -f2 "$work/$key.$side" | median)
    open=$(cut -d' ' -f3 "$work/$key.$side" | median)
    hits=$(cut -d' ' -f4 "$work/$key.$side" | median)
    awk -v n="$name" -v f="$files" -v b="$bytes" -v l="$label" -v h="$handle" -v s="$set" -v o="$open" -v x="$hits" \
      'BEGIN {
        if (b != "") b = sprintf("%.2f", b / 1e6)
        printf "%-18s %6s %9s  %-8s %9.2f %9.2f %8.1f %6d\n", n, f, b, l, h * 1024 / 1e6, s * 1024 / 1e6, o, x
      }'
    name="" files="" bytes=""
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians of $runs runs; handle_MB: resident growth per handle with 20 open; set_MB: per set with 50 kept;"
echo "hits: hits drained from the 50 sets (50 when each holds its one)"
echo "goals: handle at most 2 MB over 1,789 small files, 0.5 MB over 10, no more than the base over drivers/net;"
echo "a set of one hit at most 0.5 MB"
