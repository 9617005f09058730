#!/usr/bin/env bash
# Benchmark of regex spans on one long line through the library face: an
# 8 MiB one-line file (minified JSON, and all 'a') collected with a regex and
# with the same text as a fixed string. Prints the median times, the spans,
# the regex/fixed ratio per pair and the load average.
#
#   bench/long_line.sh [BUILD_DIR]     (default: build-bench, built here)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask-bench-long-line >/dev/null

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
"$build/bench/prask-bench-long-line" -r "${BENCH_RUNS:-3}" -m "${BENCH_MIB:-8}" |
  awk '{ name[NR] = $2; ms[NR] = $4; spans[NR] = $6
         printf "%-22s %10.1f ms %10d spans\n", $2, $4, $6 }
       END { for (i = 1; i < NR; i += 2)
               printf "%-22s regex/fixed %.2f\n", name[i], ms[i] / (ms[i + 1] > 0 ? ms[i + 1] : 1) }'
