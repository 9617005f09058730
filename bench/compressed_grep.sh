#!/usr/bin/env bash
# Benchmark of compressed-file search: `prask-probe grep --decompress` over the
# Linux kernel sources (kernel_tree.sh) compressed file by file, once with
# gzip and once with zstd, beside the zgrep way of searching such a tree: one
# `gzip -dc FILE | grep` (or `zstd -dc`) pipeline per file, run eight at a
# time by `xargs -P8`. Aim: at least 2x faster than the pipelines.
#
# The compressed trees are written once under $PRASK_KERNEL_DIR (outside the
# repository) and reused. Prints the best wall time of three runs (after a
# warm-up) for each, the ratio, and whether the outputs agree after sorting;
# then the cost of one external decoder start inside prask: the same small
# gzip files searched as .gz (decoded in process) and as .Z (each one a
# `gzip -d -c` child), the difference per file on one worker.
# ZODE_MAX_OUTPUT_TOKENS=0 so the output cap does not cut the probe's output.
#
#   bench/compressed_grep.sh [BUILD_DIR]   (default: build-bench-probe, built here with the tests,
#                                           as prask-probe is a test binary)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench-probe}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-probe >/dev/null
probe=$build/tests/prask-probe

source "$here/kernel_tree.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZODE_MAX_OUTPUT_TOKENS=0 LC_ALL=C

# One compressed copy of every file the walker lists, under $1 with the
# ending $2, made by the command $3 (reading standard input).
compress_tree() {
  local dest=$1 ending=$2 command=$3
  [[ -f $dest/.complete ]] && return
  rm -rf "$dest"
  mkdir -p "$dest"
  echo "writing $dest ..." >&2
  (cd "$KERNEL_TREE" && "$probe" grep -Z -L zzzzqqqq-never-here .) |
    (cd "$KERNEL_TREE" && xargs -0 -P8 -n 256 sh -c '
      dest=$1 ending=$2 command=$3; shift 3
      for f; do mkdir -p "$dest/${f%/*}"; $command <"$f" >"$dest/$f$ending"; done' sh "$dest" "$ending" "$command")
  touch "$dest/.complete"
}
compress_tree "$PRASK_KERNEL_DIR/compressed-gzip" .gz "gzip -c"
compress_tree "$PRASK_KERNEL_DIR/compressed-zstd" .zst "zstd -q -c"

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

# zgrep's way: a decoder and a grep per file, labelled with the file's path;
# each line written whole, so the eight writers' lines do not interleave.
pipelines() {
  local decoder=$1 pattern=$2
  find . -type f ! -name .complete -print0 | xargs -0 -P8 -n 64 sh -c '
    decoder=$1 pattern=$2; shift 2
    for f; do $decoder -dc "$f" | grep --line-buffered -H -n --label="$f" -e "$pattern"; done' sh "$decoder" \
    "$pattern" || true
}

pattern=EXPORT_SYMBOL_GPL
printf "%-6s %6s %9s %12s %8s %s\n" format files probe_ms pipelines_ms ratio same_output
for format in gzip zstd; do
  cd "$PRASK_KERNEL_DIR/compressed-$format"
  files=$(find . -type f ! -name .complete | wc -l)
  ms_probe=$(measure probe "$probe" grep -n --decompress "$pattern" .)
  ms_pipes=$(measure pipes pipelines "$format" "$pattern")
  sort "$work/probe.out" >"$work/ours"
  sort "$work/pipes.out" >"$work/theirs"
  same=yes
  cmp -s "$work/ours" "$work/theirs" ||
    same="no ($( (diff "$work/ours" "$work/theirs" || true) | grep -c '^[<>]') lines differ)"
  awk -v f="$format" -v n="$files" -v p="$ms_probe" -v g="$ms_pipes" -v same="$same" 'BEGIN {
    printf "%-6s %6d %9d %12d %8.2f %s\n", f, n, p, g, g / p, same
  }'
done
echo "ratio: pipelines' time over the probe's (goal: at least 2)"

# One external decoder start: 2,000 small files as .gz and as .Z, one worker.
mkdir -p "$work/starts/gz" "$work/starts/Z"
for i in $(seq 1 2000); do printf 'line %d\n' "$i" | gzip -c >"$work/starts/gz/f$i.gz"; done
for i in $(seq 1 2000); do cp "$work/starts/gz/f$i.gz" "$work/starts/Z/f$i.Z"; done
ms_in=$(ZODE_WORKERS=1 measure in "$probe" grep --decompress 'line 1$' "$work/starts/gz")
ms_out=$(ZODE_WORKERS=1 measure out "$probe" grep --decompress 'line 1$' "$work/starts/Z")
awk -v a="$ms_in" -v b="$ms_out" 'BEGIN {
  printf "one external decoder start: %.3f ms (2000 files: %d ms in process, %d ms through gzip -d -c)\n",
    (b - a) / 2000, a, b
}'
echo "load: $(uptime | sed 's/.*load average: //')"
