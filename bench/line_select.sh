#!/usr/bin/env bash
# Line selection over 1 GiB of the Linux kernel sources concatenated
# (kernel_text.sh): the matching lines counted through the public entry
# points (prask-bench-lines: buildMatcher, then isMatch per line, screened by
# containsMatch per block, and narrowed from blocks down to lines as
# `prask-probe match` selects them) beside
# `grep -c` with the same flags, for five patterns: a rare literal, a common
# identifier as a whole word, a 3-way alternation of identifiers, a class-heavy
# pattern with no literal, and a case-insensitive literal. All run in the own
# engine's byte mode, grep with LC_ALL=C. Prints per pattern the route, our
# times, grep's, the ratios ours/grep and both line counts (MISMATCH when they
# differ).
#
#   bench/line_select.sh [BUILD_DIR]     (default: build/release, built here)
#
# BENCH_ROUNDS sets the rounds per side (default 3; each side's best counts).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build/release}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-bench-lines >/dev/null
bench=$build/bench/prask-bench-lines
rounds=(--rounds "${BENCH_ROUNDS:-3}")

source "$here/kernel_text.sh"
"$bench" "${rounds[@]}" 'zswap_frontswap_store' "$KERNEL_TEXT"
"$bench" "${rounds[@]}" --ww 'ret' "$KERNEL_TEXT"
"$bench" "${rounds[@]}" 'kmalloc|kzalloc|kfree' "$KERNEL_TEXT"
"$bench" "${rounds[@]}" '[a-z]+_[0-9]{2,}[a-z]' "$KERNEL_TEXT"
"$bench" "${rounds[@]}" --i 'mutex_lock' "$KERNEL_TEXT"
