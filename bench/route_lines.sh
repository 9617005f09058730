#!/usr/bin/env bash
# Line selection throughput per route: for each way the engine build can
# choose to run a pattern (a self-deciding scan by literals or by class run,
# the dense DFA, the lazy DFA, the shuffle table, the bit-parallel program),
# one pattern that takes it, counted through the public entry points
# (prask-bench-lines, which prints the route the build chose) beside
# `grep -E -c` (ASCII patterns, the own engine's byte mode, LC_ALL=C) or
# `grep -P -c` (\p patterns, Unicode mode, LC_ALL=C.UTF-8), over 1 GiB of
# the Linux kernel sources (kernel_text.sh) and over 1 GiB of generated
# UTF-8-heavy text (utf8_text.sh). Prints throughputs and the ratios
# ours/grep, and a MISMATCH line where the line counts differ. The route of
# a pattern is what the engine build on this commit chooses; a pattern that
# takes another route after a change to the planner shows it in its line.
#
#   bench/route_lines.sh [BUILD_DIR]     (default: build/release, built here)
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
source "$here/utf8_text.sh"

byte_patterns=(
  'spin_lock_irqsave|mutex_trylock'  # scan: literal set
  '[A-Z]{12,}'                       # scan: class run
  'struct [a-z_]+ \*[a-z]+;'         # dense DFA
  '\w+[0-9]{3}\w*_\w{20}'            # lazy DFA
  '[a-z]+_[0-9]{2,}[a-z]'            # shuffle table
  '[a-q][^u-z]{13}x'                 # bit-parallel program
)
unicode_patterns=(
  '\p{Cyrillic}{8}'                  # scan: class run
  '\p{Greek}+ \p{Cyrillic}+'         # dense DFA
)
# The lazy DFA on Unicode classes: a few MiB/s on the UTF-8 text, so one
# round. (Its class excludes digits, not \p{Han}: PCRE2 reads a script as its
# script extensions, so U+3001 and U+3002 are Han to grep -P and not to us.)
unicode_lazy='\p{Greek}[^0-9]{12}\p{Cyrillic}'
for text in "$KERNEL_TEXT" "$UTF8_TEXT"; do
  for pattern in "${byte_patterns[@]}"; do "$bench" "${rounds[@]}" "$pattern" "$text"; done
  for pattern in "${unicode_patterns[@]}"; do "$bench" "${rounds[@]}" --u "$pattern" "$text"; done
  "$bench" --rounds 1 --u "$unicode_lazy" "$text"
done
