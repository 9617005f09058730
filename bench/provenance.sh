#!/usr/bin/env bash
# Benchmark of the provenance verb on about 200 MB of the Linux kernel sources
# (unpacked outside the repository by kernel_tree.sh): a shelf of those files
# is built once by the test writer, then a pasted text of 64 KiB made of
# 12-40-byte phrases of the same files is attributed and verified. The run
# should take less than a tenth of one `grep -F -f phrases` pass over the same
# files. Prints both times (best of three, after a warm-up) and the ratio.
#
#   bench/provenance.sh [BUILD_DIR]     (default: build/release, built here)
#
# PROVENANCE_MB sets the corpus size (default 200). The file list, the shelf
# (found through ZODE_DIR) and the phrases are kept in
# $PRASK_KERNEL_DIR/provenance/<size>MB; remove that folder to start over.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build/release}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask prask-probe >/dev/null
prask=$build/src/prask
probe=$build/tests/prask-probe

source "$here/kernel_tree.sh"
mb=${PROVENANCE_MB:-200}
work=$PRASK_KERNEL_DIR/provenance/${mb}MB
mkdir -p "$work"
export ZODE_DIR=$work
cd "$KERNEL_TREE"

# The corpus: C sources and headers below 4 MiB, in path order, until the
# size is reached.
limit=$(( mb * 1024 * 1024 ))
if [[ ! -s $work/files.txt ]]; then
  find . -type f \( -name '*.c' -o -name '*.h' \) -size -4M -printf '%P\t%s\n' | LC_ALL=C sort |
    awk -F'\t' -v limit="$limit" 'total < limit { total += $2; print $1 }' >"$work/files.txt"
fi
mapfile -t files <"$work/files.txt"
bytes=$(cat "${files[@]}" | wc -c)
echo "corpus: ${#files[@]} files, $((bytes / 1024 / 1024)) MiB"

# The shelf, dated in the future so that no file counts as changed.
# Its paths are relative to the tree, the project root (the tree is a git
# repository).
shelf=$work/codex.shelf
if [[ ! -s $shelf ]]; then
  echo "building the shelf (test writer) ..." >&2
  start=$(date +%s)
  "$probe" shelf build "$shelf" --build-time-ns 4000000000000000000 "${files[@]}"
  echo "shelf: built in $(( $(date +%s) - start )) s" >&2
fi
echo "shelf: $(( $(stat -c %s "$shelf") / 1024 / 1024 )) MiB"

# 64 KiB of phrases of 12 to 40 bytes, none holding a line feed (grep -f
# reads one phrase per line); the pasted text is the phrases run together.
if [[ ! -s $work/phrases.txt ]]; then
  python3 - "$work/files.txt" "$work/phrases.txt" "$work/text.bin" <<'PY'
import random, sys
files = open(sys.argv[1]).read().split('\n')[:-1]
rng = random.Random(64)
phrases, size = [], 0
while size < 65536:
    data = open(files[rng.randrange(len(files))], 'rb').read()
    length = rng.randint(12, 40)
    if len(data) <= length:
        continue
    at = rng.randrange(len(data) - length)
    piece = data[at:at + length]
    if b'\n' in piece or b'\r' in piece or b'\0' in piece:
        continue
    phrases.append(piece)
    size += length
open(sys.argv[2], 'wb').write(b'\n'.join(phrases) + b'\n')
open(sys.argv[3], 'wb').write(b''.join(phrases)[:65536])
PY
fi
text=$(cat "$work/text.bin")

now() { date +%s%N; }
best=()
measure() {  # best wall time in ms of three runs after a warm-up
  "$@" >/dev/null 2>&1 || true
  local least=0
  for _ in 1 2 3; do
    local t0 t1
    t0=$(now)
    "$@" >/dev/null 2>&1 || true
    t1=$(now)
    local ms=$(( (t1 - t0) / 1000000 ))
    if (( least == 0 || ms < least )); then least=$ms; fi
  done
  echo "$least"
}

grep_pass() { printf '%s\0' "${files[@]}" | xargs -0 grep -F -c -f "$work/phrases.txt" -- >/dev/null; }
prask_run() { "$prask" provenance "$text" >/dev/null; }

ms_grep=$(measure grep_pass)
ms_prask=$(measure prask_run)
"$prask" provenance "$text" 2>&1 >/dev/null | tail -n 1
echo "grep -F -f phrases: ${ms_grep} ms"
echo "prask provenance:   ${ms_prask} ms"
awk -v a="$ms_prask" -v b="$ms_grep" 'BEGIN { printf "ratio: %.3f (target below 0.1)\n", a / b }'
