#!/usr/bin/env bash
# Benchmark of the provenance verb on about 200 MB of the Linux kernel sources
# (unpacked outside the repository by kernel_tree.sh). The corpus is the C
# sources and headers below 4 MiB under a set of roots (about 193 MB in 11,400
# files); a shelf of exactly those files is built once by the test writer,
# then a pasted text of 64 KiB made of 12-40-byte phrases of the same files is
# attributed and verified, with the same roots given to the verb through
# ZODE_ROOTS (run from the tree), so that its count of changed files walks the
# corpus's roots and not the whole tree. The run should take less than a tenth
# of one `grep -F -f phrases` pass over the same files. Prints both times
# (best of three, after a warm-up), the ratio, and the verb's user and system
# CPU time.
#
#   bench/provenance.sh [BUILD_DIR]     (default: build-bench-probe, built here with the tests,
#                                        as prask-probe is a test binary)
#
# PROVENANCE_ROOTS sets the roots (space-separated, relative to the tree;
# default below). The file list, the shelf (found through ZODE_DIR) and the
# phrases are kept in $PRASK_KERNEL_DIR/provenance/roots-<checksum of the
# roots>; remove that folder to start over.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench-probe}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask prask-probe >/dev/null
prask=$build/src/prask
probe=$build/tests/prask-probe

source "$here/kernel_tree.sh"
roots=${PROVENANCE_ROOTS:-fs net kernel mm sound drivers/media drivers/staging block crypto lib ipc security}
work=$PRASK_KERNEL_DIR/provenance/roots-$(printf '%s' "$roots" | cksum | cut -d' ' -f1)
mkdir -p "$work"
export ZODE_DIR=$work
export ZODE_ROOTS=$roots
cd "$KERNEL_TREE"

# The corpus: every C source and header below 4 MiB under the roots (hidden
# entries left out, as the walk leaves them out), in path order.
if [[ ! -s $work/files.txt ]]; then
  read -r -a root_list <<<"$roots"
  find "${root_list[@]}" -name '.*' -prune -o -type f \( -name '*.c' -o -name '*.h' \) -size -4194304c -print |
    LC_ALL=C sort >"$work/files.txt"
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

# Runs a command once to warm up and three times more; prints the wall, user
# and system seconds of the fastest run.
measure() {
  "$@" >/dev/null 2>&1 || true
  local best="" TIMEFORMAT='%3R %3U %3S'
  for _ in 1 2 3; do
    local times
    times=$( { time "$@" >/dev/null 2>&1 || true; } 2>&1 )
    if [[ -z $best ]] || awk -v a="${times%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$times; fi
  done
  echo "$best"
}
ms() { awk -v s="${1%% *}" 'BEGIN { printf "%d", s * 1000 + 0.5 }'; }

grep_pass() { printf '%s\0' "${files[@]}" | xargs -0 grep -F -c -f "$work/phrases.txt" -- >/dev/null; }
prask_run() { "$prask" provenance "$text" >/dev/null; }

grep_times=$(measure grep_pass)
prask_times=$(measure prask_run)
"$prask" provenance "$text" 2>&1 >/dev/null | tail -n 1
read -r _ grep_user grep_sys <<<"$grep_times"
read -r _ prask_user prask_sys <<<"$prask_times"
echo "grep -F -f phrases: $(ms "$grep_times") ms (user ${grep_user} s, sys ${grep_sys} s)"
echo "prask provenance:   $(ms "$prask_times") ms (user ${prask_user} s, sys ${prask_sys} s)"
awk -v a="$(ms "$prask_times")" -v b="$(ms "$grep_times")" 'BEGIN { printf "ratio: %.3f (target below 0.1)\n", a / b }'
