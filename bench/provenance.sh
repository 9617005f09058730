#!/usr/bin/env bash
# Benchmark of the provenance verb on about 200 MB of the Linux kernel sources
# (unpacked outside the repository by kernel_tree.sh). The corpus is the C
# sources and headers below 4 MiB under a set of roots (about 193 MB in 11,400
# files); a shelf of exactly those files is built once by the test writer,
# then a pasted text of 64 KiB made of 12-40-byte phrases of the same files is
# attributed and verified, with the same roots given to the verb through
# ZODE_ROOTS (run from the tree), so that its count of changed files walks the
# corpus's roots and not the whole tree. Beside it, two `grep -F -c -f
# phrases` passes over the same files, which do different work:
#
# - "counts written": its counts go to a file, so GNU grep reads every file
#   whole and counts every line that holds a phrase. Like the verb, it finds
#   every occurrence.
# - "first hit, /dev/null": its counts go to /dev/null, as when a user runs it
#   only for its status. GNU grep then knows nothing it writes is read and
#   stops reading each file at its first matching line (as -q would), so it
#   does a small part of the work: on this corpus about a twentieth of the
#   processor time. The goal below was set against this pass.
#
# After a warm-up of each, BENCH_RUNS rounds (default 8) run the first-hit
# pass, the counting pass, then the verb and the base's (below), the two in
# turns first. Prints the medians of wall ms, processor ms (user + system, all
# threads and processes) and minor page faults (GNU time), and the verb's own
# load+parse ms from its summary line; the ratios of wall and processor time
# to each grep pass, and of ours to the base's, also by place: a run right
# after the counting pass gets fresh memory that costs a virtual machine's
# host far more than the memory the run before it gave back, so the two
# places' times differ by half and the medians of all runs can fall between
# them; whether the two print the same bytes on stdout; the load average
# before and after, as the machine may be shared.
#
#   bench/provenance.sh [BUILD_DIR]     (default: build-bench-probe, built here with the tests,
#                                        as prask-probe is a test binary)
#
# BENCH_BASE=COMMIT runs that commit's prask too (exported and built in
# Release under $PRASK_KERNEL_DIR/prask-base-COMMIT by base_build.sh) on the
# same shelf. PROVENANCE_ROOTS sets the roots (space-separated, relative to
# the tree; default below). The file list, the shelf (found through
# ZODE_DIR) and the phrases are kept in $PRASK_KERNEL_DIR/provenance/
# roots-<checksum of the roots>; remove that folder to start over.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench-probe}")
runs=${BENCH_RUNS:-8}

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask prask-probe >/dev/null
prask=$build/src/prask
probe=$build/tests/prask-probe

source "$here/kernel_tree.sh"
base_prask=
if [[ -n ${BENCH_BASE:-} ]]; then
  source "$here/base_build.sh"
  base_build prask
  base_prask=$base_build/src/prask
fi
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

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tr '\n' '\0' <"$work/files.txt" >"$tmp/files"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# One run of the command $2... appended to $tmp/$1.runs as "wall_ms cpu_ms
# faults load_parse_ms" (load+parse "-" where no summary line tells it); its
# stdout is kept in $tmp/$1.out (or goes to $sink when set), the last line of
# its stderr in $tmp/$1.summary and its exit status in $tmp/$1.status.
run() {
  local name=$1 t0 t1 status=0
  shift
  t0=$(now)
  /usr/bin/time -f '%U %S %R' -o "$tmp/time" "$@" >"${sink:-$tmp/$name.out}" 2>"$tmp/err" || status=$?
  t1=$(now)
  echo "$status" >"$tmp/$name.status"
  local record=$tmp/$name.$place.runs
  tail -n 1 "$tmp/err" >"$tmp/$name.summary"
  local parse
  parse=$(sed -n 's/.*load+parse \([0-9.]*\) ms.*/\1/p' "$tmp/err" | tail -n 1)
  # The figures are the last line: GNU time puts a line on a non-zero exit before them.
  tail -n 1 "$tmp/time" | awk -v w=$(( (t1 - t0) / 1000000 )) -v p="${parse:--}" \
    '{ printf "%d %d %d %s\n", w, ($1 + $2) * 1000, $3, p }' | tee -a "$record" >>"$tmp/$name.runs"
}
place=first
# "wall_ms cpu_ms faults load_parse_ms": the medians of the runs of $1.
medians() {
  local column out=()
  for column in 1 2 3 4; do out+=("$(cut -d' ' -f"$column" "$tmp/$1.runs" | median)"); done
  echo "${out[*]}"
}

grep_pass=(xargs -0 -a "$tmp/files" grep -F -c -f "$work/phrases.txt" --)
ours=("$prask" provenance "$text")
base=("$base_prask" provenance "$text")

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
sink=/dev/null run grep1 "${grep_pass[@]}"
run grep "${grep_pass[@]}"
run ours "${ours[@]}"
[[ -n $base_prask ]] && run base "${base[@]}"
rm -f "$tmp"/*.runs
for ((round = 0; round < runs; ++round)); do
  sink=/dev/null run grep1 "${grep_pass[@]}"
  run grep "${grep_pass[@]}"
  if [[ -z $base_prask ]]; then
    run ours "${ours[@]}"
  elif (( round % 2 == 0 )); then
    place=first run ours "${ours[@]}" && place=second run base "${base[@]}"
  else
    place=first run base "${base[@]}" && place=second run ours "${ours[@]}"
  fi
done

echo "ours:   $(cat "$tmp/ours.summary")"
[[ -n $base_prask ]] && echo "base:   $(cat "$tmp/base.summary")"
read -r grep_ms grep_cpu grep_flt _ < <(medians grep)
read -r grep1_ms grep1_cpu grep1_flt _ < <(medians grep1)
row() {
  awk -v n="$1" -v w="$2" -v c="$3" -v f="$4" -v p="$5" -v gw="$grep_ms" -v gc="$grep_cpu" -v hw="$grep1_ms" \
      -v hc="$grep1_cpu" '
    function ratio(x, y) { return sprintf("%.3f", x / (y > 0 ? y : 1)) }
    BEGIN {
      printf "%-24s %8d %8d %8d %8s %9s %9s %9s %9s\n", n, w, c, f, p,
             ratio(w, gw), ratio(c, gc), ratio(w, hw), ratio(c, hc)
    }'
}
printf '%-24s %8s %8s %8s %8s %9s %9s %9s %9s\n' run wall_ms cpu_ms faults lp_ms wall/all cpu/all wall/1st cpu/1st
row "grep, counts written" "$grep_ms" "$grep_cpu" "$grep_flt" -
row "grep, first hit, null" "$grep1_ms" "$grep1_cpu" "$grep1_flt" -
read -r ours_ms ours_cpu ours_flt ours_lp < <(medians ours)
row "prask provenance" "$ours_ms" "$ours_cpu" "$ours_flt" "$ours_lp"
if [[ -n $base_prask ]]; then
  read -r base_ms base_cpu base_flt base_lp < <(medians base)
  row "base $base_commit" "$base_ms" "$base_cpu" "$base_flt" "$base_lp"
  awk -v a="$ours_ms" -v b="$base_ms" -v c="$ours_cpu" -v d="$base_cpu" -v e="$ours_flt" -v f="$base_flt" \
      -v g="$ours_lp" -v h="$base_lp" '
    function ratio(x, y) { return (x == "-" || y == "-") ? "-" : sprintf("%.3f", x / (y > 0 ? y : 1)) }
    BEGIN { printf "%-24s %8s %8s %8s %8s\n", "ours/base", ratio(a, b), ratio(c, d), ratio(e, f), ratio(g, h) }'
  for where in first second; do
    [[ -s $tmp/ours.$where.runs && -s $tmp/base.$where.runs ]] || continue
    ow=$(cut -d' ' -f1 "$tmp/ours.$where.runs" | median)
    bw=$(cut -d' ' -f1 "$tmp/base.$where.runs" | median)
    oc=$(cut -d' ' -f2 "$tmp/ours.$where.runs" | median)
    bc=$(cut -d' ' -f2 "$tmp/base.$where.runs" | median)
    awk -v w="$where" -v a="$ow" -v b="$bw" -v c="$oc" -v d="$bc" 'BEGIN {
      printf "ours/base, %s after the counting pass: wall %d / %d ms = %.3f, cpu %d / %d ms = %.3f\n", \
             (w == "first" ? "right" : "second"), a, b, a / (b > 0 ? b : 1), c, d, c / (d > 0 ? d : 1) }'
  done
  if cmp -s "$tmp/ours.out" "$tmp/base.out"; then
    same="identical ($(stat -c %s "$tmp/ours.out") bytes)"
  else
    same="DIFFERENT (ours $(stat -c %s "$tmp/ours.out") bytes, base $(stat -c %s "$tmp/base.out"))"
  fi
  echo "stdout: $same; exit status: ours $(cat "$tmp/ours.status"), base $(cat "$tmp/base.status")"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians of $runs runs; ms: wall; cpu: user + system ms; faults: minor page faults; lp: the verb's load+parse;"
echo "all: the grep pass with its counts written (every matching line counted, the verb's share of the work);"
echo "1st: the pass into /dev/null (GNU grep stops at each file's first matching line)"
echo "goals: wall/1st at most 0.35; faults at most 5,000; ours/base wall at most 1.0 in each place (BENCH_BASE=0d228d7)"
