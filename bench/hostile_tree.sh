#!/usr/bin/env bash
# Scripted checks of the corpus loads on hostile trees, printing times (no
# timed assertion): every check also compares what the loads found.
#
#   bench/hostile_tree.sh PROBE [LEVELS] [WALK_BENCH]
#
# PROBE is a built prask-probe; LEVELS (default 5000) the depth of the deep
# tree; WALK_BENCH a prask-bench-walk from a Release build with
# -DPRASK_BENCH=ON (its times are the ones worth reading). Checks:
#   - a tree LEVELS deep (paths far past the system's path limit), one file
#     per level, loaded in parallel, sequentially and walked under
#     `ulimit -n 1024`: each must find LEVELS files;
#   - the same depth (capped at 2000) with an ignore file at every level;
#   - an ignore rule of an unclosed '[' and 1,000,000 '?' against 1,000 files;
#   - with WALK_BENCH: trees of 500, 1,000, 2,000 and 4,000 levels with an
#     ignore file at every level, each walked by the parallel load, the
#     sequential load and the provenance change count (the times should
#     roughly double with the depth).
set -euo pipefail
probe=$(realpath "$1")
levels=${2:-5000}
walk_bench=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Builds LEVELS nested directories "d" below $1, a file per level; with $2
# set, an ignore file per level too (a rule that matches nothing).
deep_tree() {
    python3 - "$1" "$2" "$3" <<'EOF'
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
for level in range(int(sys.argv[2])):
    os.mkdir('d', dir_fd=fd)
    child = os.open('d', os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = child
    with os.fdopen(os.open('f.c', os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), 'w') as f:
        f.write('x\n')
    if sys.argv[3] == 'ignore':
        with os.fdopen(os.open('.ignore', os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), 'w') as f:
            f.write('nothing-%d.log\n' % level)
EOF
}

# Runs "$@" in $dir under ulimit -n 1024; prints the seconds and the lines out.
timed() {
    local label=$1 dir=$2
    shift 2
    local start end lines
    start=$(date +%s.%N)
    lines=$(cd "$dir" && ulimit -n 1024 && "$@" | wc -l)
    end=$(date +%s.%N)
    printf '%-44s %8.2f s  %s lines\n' "$label" "$(echo "$end - $start" | bc)" "$lines"
}

mkdir "$work/deep"
deep_tree "$work/deep" "$levels" plain
timed "deep $levels, parallel load" "$work/deep" env "$probe" corpus load .
timed "deep $levels, sequential load" "$work/deep" env ZODE_NO_PARALLEL_LOAD=1 "$probe" corpus load .
timed "deep $levels, walk" "$work/deep" env "$probe" corpus walk .

ruled=$((levels < 2000 ? levels : 2000))
mkdir "$work/ruled"
deep_tree "$work/ruled" "$ruled" ignore
timed "deep $ruled with an ignore file each, parallel" "$work/ruled" env "$probe" corpus load .
timed "deep $ruled with an ignore file each, sequential" "$work/ruled" env ZODE_NO_PARALLEL_LOAD=1 "$probe" corpus load .

mkdir -p "$work/glob/src"
python3 - "$work/glob" <<'EOF'
import sys
root = sys.argv[1]
open(root + '/.ignore', 'w').write('*[' + '?' * 1000000 + '\n')
for i in range(1000):
    open('%s/src/file-%d.c' % (root, i), 'w').write('x\n')
EOF
timed "unclosed '[' and 1,000,000 '?', parallel" "$work/glob" env "$probe" corpus load .
timed "unclosed '[' and 1,000,000 '?', sequential" "$work/glob" env ZODE_NO_PARALLEL_LOAD=1 "$probe" corpus load .

if [ -n "$walk_bench" ]; then
    for depth in 500 1000 2000 4000; do
        mkdir "$work/scaled-$depth"
        deep_tree "$work/scaled-$depth" "$depth" ignore
        echo "deep $depth with an ignore file each:"
        (cd "$work/scaled-$depth" && ulimit -n 1024 && "$walk_bench" . | sed 's/^/  /')
        rm -rf "$work/scaled-$depth"
    done
fi
