#!/usr/bin/env bash
# Benchmark of the corpus loader on the Linux kernel sources (about 78,000
# files, unpacked outside the repository by kernel_tree.sh) against a plain
# multi-threaded open/read/close loop over the same files (the loader should
# stay within 1.5 times it), and against the same loop keeping every file's
# bytes in a heap buffer of its own; prints the times and the ratios.
#
#   bench/corpus_load.sh [BUILD_DIR]     (default: build/release, built here)
#
# Extra arguments for the benchmark program go in BENCH_ARGS (for example
# "--rounds 10"); ZODE_WORKERS sets the thread count of every side.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build/release}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --target prask-bench-corpus-load >/dev/null

source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"
# shellcheck disable=SC2086
"$build/bench/prask-bench-corpus-load" ${BENCH_ARGS:-} .
