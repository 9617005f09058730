#!/usr/bin/env bash
# Checks corpus loading on a real tree with many nested .gitignore files: the
# Linux kernel sources (unpacked outside the repository by kernel_tree.sh).
#
# 1. The sequential walk (prask-probe corpus walk .) against git's own view,
#    git ls-files -co --exclude-standard. Every difference must be one the
#    walk is meant to make; each kind is named below, anything else is a bug.
# 2. The parallel load against the sequential one (ZODE_NO_PARALLEL_LOAD=1):
#    the same documents, sorted by path bytes.
# 3. The load against the walk: a walked file is left out only when it is
#    empty, 4 MiB or larger, or has a NUL byte in its first 8192 bytes.
#
#   bench/check_corpus_kernel.sh [BUILD_DIR]   (default: build-bench-probe, built here with the tests,
#                                               as prask-probe is a test binary)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench-probe}")

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=ON >/dev/null
cmake --build "$build" --target prask-probe >/dev/null
probe=$build/tests/prask-probe

source "$here/kernel_tree.sh"
cd "$KERNEL_TREE"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$probe" corpus walk . >"$out/walk"
git ls-files -co --exclude-standard >"$out/git"
"$probe" corpus load . >"$out/load"
ZODE_NO_PARALLEL_LOAD=1 "$probe" corpus load . >"$out/load-sequential"

python3 - "$out" <<'PY'
import os, sys

out = sys.argv[1]
def lines(name):
    with open(os.path.join(out, name), 'rb') as f:
        return f.read().split(b'\n')[:-1]

# The directory names no walk enters (directories only).
SKIPPED = set(b'''.hg out .svn dist venv Pods .git .zode build .next .idea .venv .cache target .build vendor
.turbo .local .github .vscode .cursor zig-out zig-pkg .swiftpm coverage .zig-cache dist-types .ruff_cache
.mypy_cache __pycache__ DerivedData .pnpm-store node_modules .pytest_cache site-packages .parcel-cache'''.split())

def expected_difference(path):
    """Why git lists a file the walk does not, or None for a bug."""
    parts = path.split(b'/')
    if any(part in SKIPPED for part in parts[:-1]):
        return 'below a built-in skipped directory name (git has no such list)'
    if os.path.islink(path):
        return 'a symbolic link (git lists links; the walk never follows one)'
    if any(part.startswith(b'.') for part in parts):
        return 'a hidden name no rule brings back (git lists hidden files)'
    return None

failed = False
walk, git = lines('walk'), lines('git')
if len(walk) != len(set(walk)):
    print('BUG: the walk lists a file twice'); failed = True
kinds = {}
for path in sorted(set(git) - set(walk)):
    why = expected_difference(path)
    if why is None:
        print('BUG: git lists it, the walk does not:', path.decode(errors='replace')); failed = True
    else:
        kinds[why] = kinds.get(why, 0) + 1
for path in sorted(set(walk) - set(git)):
    print('BUG: the walk lists it, git does not:', path.decode(errors='replace')); failed = True
print(f'walk: {len(walk)} files; git: {len(git)} files')
for why, count in sorted(kinds.items()):
    print(f'  {count:6d} only in git, as meant: {why}')

load = [line.rsplit(b'\t', 1)[0] for line in lines('load')]
sequential = [line.rsplit(b'\t', 1)[0] for line in lines('load-sequential')]
if load != sorted(load):
    print('BUG: the parallel load is not sorted by path bytes'); failed = True
if lines('load') != sorted(lines('load-sequential'), key=lambda l: l.rsplit(b'\t', 1)[0]):
    print('BUG: the parallel and the sequential load differ'); failed = True
print(f'load: {len(load)} documents, the same in parallel and sequentially')

for path in sorted(set(walk) - set(load)):
    with open(path, 'rb') as f:
        data = f.read()
    if data and len(data) < 4 * 1024 * 1024 and b'\0' not in data[:8192]:
        print('BUG: a text file was not loaded:', path.decode(errors='replace')); failed = True
for path in set(load) - set(walk):
    print('BUG: loaded but not walked:', path.decode(errors='replace')); failed = True
print(f'  {len(set(walk) - set(load)):6d} walked files not loaded, as meant: empty, 4 MiB or more, or binary')
sys.exit(1 if failed else 0)
PY
