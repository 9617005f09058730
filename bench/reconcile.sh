#!/usr/bin/env bash
# Benchmark of a reconcile over the unchanged Linux kernel sources (unpacked
# outside the repository by kernel_tree.sh): the walk every search begins
# with, set beside a plain parallel walk that stats every regular file of the
# same tree. Aim: at most 1.3x. Prints the best of five of each, the ratio,
# and how many files the reconcile read again (0 on an unchanged tree).
#
#   bench/reconcile.sh [BUILD_DIR]     (default: build-bench, built here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-bench-reconcile >/dev/null

source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"
"$build/bench/prask-bench-reconcile"
