#!/usr/bin/env bash
# Check of `prask SYMBOL` beside Go's own type checker (go/types) on the Go
# 1.19 standard library: the ripple rows, the dependency rows, the first seeds
# and the units of dependent rows, each judged by what the compiler's view of
# the code says, for one or more builds side by side.
#
#   bench/gotypes_check.sh [--prask PRASK]... [--functions N] [--types N] [--module DIR]
#
# The tree is language_trees.sh's go tree (a copy of /usr/share/go-1.19/src);
# prask runs in it over ".". With --module, the tree is a copy (under
# $PRASK_KERNEL_DIR/gomod-NAME) of the Go module at DIR, whose go.mod names
# its path: its packages are checked, their imports found GOPATH-style in
# Go's own standard library and in /usr/share/gocode/src, where Debian's
# golang-*-dev packages install their sources (apt-get install
# golang-github-spf13-cobra-dev puts cobra at
# /usr/share/gocode/src/github.com/spf13/cobra, with what it imports). bench/gotypes/ (built with Debian's Go 1.19,
# /usr/lib/go-1.19/bin/go, offline: the standard library alone) parses every
# .go file for its package-level declarations and type-checks the standard
# library's packages (not cmd/ nor testdata) from the tree's sources, with
# their _test.go files as test variants and their external tests, on each
# platform of GOTYPES_PLATFORMS (default linux/amd64, windows/amd64,
# darwin/arm64, plan9/amd64 and js/wasm: 2,400 of the 3,200 files; a file no
# platform checks is unjudged). Its tables are kept in
# $PRASK_KERNEL_DIR/gotypes_check/facts-KEY, KEY a checksum of the tree's .go
# files with their sizes and times, the program's sources and the platforms;
# making them takes about 25 s a platform.
#
# gotypes_score.py then draws, seeded by SAMPLE_SEED (1), 40 functions and
# methods whose bodies call a function or method (--functions) and 30 types
# (--types), among the names the tree declares once at package level, in a
# checked file of the library (no test, nothing under vendor/), runs each
# PRASK (default build-bench/src/prask; --prask repeats, e.g. the base
# /tmp/base/prask-9760c3f and a new build) on every name, BENCH_JOBS (4) at
# once on ZODE_WORKERS (1) threads each, and scores each build:
# - ripple: a row {F via U} is right when F calls (a call whose callee the
#   checker resolves, a selector's name included) a function or method U
#   declared in a file of a kept dependent row in U, that encloses a use of
#   the sampled object; rows in files no platform checked are counted apart.
#   Recall: of the functions U the ripple follows (the first 12 distinct
#   units of the kept rows, less the names it never follows) that use the
#   object, the files that call them, other than the kept rows' files: how
#   many the rows list, for reports whose ripple found at most 20.
# - dependencies (functions whose first seed is the declaration): a row {N
#   path:line} is right when an identifier N of the declaration (receiver,
#   signature and body; the name of `X.N`) resolves to an object declared
#   there. The others by what the identifier is: a local (parameter, result,
#   receiver, a variable, constant, type or label of the body), a builtin, a
#   member (a field or method of another type than the row's), another
#   package-level namesake, an import's name, or no identifier of the body;
#   the first three are the faults. Callees: the package-level functions of
#   the seed's own file the body calls (3 letters or more): how many have a
#   row, those missing from a report past its cap of 24 counted apart.
# - first seeds: the first seed is the declaration (a function's name line,
#   a type spec's line); among the seeds; no site found.
# - units: dependent rows inside a function declaration's body in a checked
#   file whose `in NAME` is that function's name (the other rows named after
#   the innermost function literal around them, `f := func() {`, are
#   counted too).
# It prints the figures per build, the goals (ripple rows
# right >= 85%, recall >= 90%; faults <= 2%, callees >= 95%; first seeds
# >= 97%, units >= 97%) met or not, and writes the misses, each with its
# reason and line, to $PRASK_KERNEL_DIR/gotypes_check/misses.txt
# (GOTYPES_CHECK_LIST sets another path).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
go=${GO:-/usr/lib/go-1.19/bin/go}
platforms=${GOTYPES_PLATFORMS:-linux/amd64,windows/amd64,darwin/arm64,plan9/amd64,js/wasm}
praskes=() sizes=() module=
while (($#)); do
  case $1 in
    --prask) praskes+=("$(realpath "$2")"); shift 2 ;;
    --functions|--types) sizes+=("$1" "$2"); shift 2 ;;
    --module) module=$(realpath "$2"); shift 2 ;;
    *) echo "usage: bench/gotypes_check.sh [--prask PRASK]... [--functions N] [--types N] [--module DIR]" >&2
       exit 2 ;;
  esac
done
((${#praskes[@]})) || praskes=("$repo/build-bench/src/prask")
for prask in "${praskes[@]}"; do
  [[ -x $prask ]] || { echo "no prask at $prask" >&2; exit 2; }
done
[[ -x $go ]] || { echo "needs Go 1.19 at $go: apt-get install golang-1.19-go" >&2; exit 2; }

source "$here/language_trees.sh"
path_flag=()
if [[ -n $module ]]; then
  [[ -f $module/go.mod ]] || { echo "no go.mod in $module" >&2; exit 2; }
  tree=$PRASK_KERNEL_DIR/gomod-$(basename "$module")
  if [[ ! -d $tree ]]; then
    mkdir -p "$tree.partial" && cp -a "$module/." "$tree.partial/" && mv "$tree.partial" "$tree"
  fi
  path_flag=(-path "$("$go" env GOROOT)/src:/usr/share/gocode/src")
else
  language_tree go
  tree=$language_tree_dir
fi
cache=$PRASK_KERNEL_DIR/gotypes_check
mkdir -p "$cache"

# The standard library alone: no module download, no proxy.
export GOFLAGS= GOPROXY=off GO111MODULE=on
(cd "$here/gotypes" && "$go" build -o "$cache/gotypes" .)
key=$( { "$go" version; echo "$platforms ${path_flag[*]}"; cat "$here"/gotypes/*.go "$here/gotypes/go.mod"
         (cd "$tree" && find . -name '*.go' -type f -printf '%P %s %T@\n' | LC_ALL=C sort); } | sha1sum | cut -c1-16)
facts=$cache/facts-$key
if [[ ! -d $facts ]]; then
  echo "type-checking the packages of $tree on $platforms (kept in $facts) ..." >&2
  "$cache/gotypes" -platforms "$platforms" "${path_flag[@]}" "$tree" "$facts"
fi
echo "tree $tree; platforms $platforms; facts $facts"
python3 "$here/gotypes_score.py" --facts "$facts" --tree "$tree" \
  --list "${GOTYPES_CHECK_LIST:-$cache/misses.txt}" "${sizes[@]}" "${praskes[@]}"
