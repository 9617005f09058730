#!/usr/bin/env bash
# Check of `prask SYMBOL` beside the TypeScript compiler's own knowledge of a
# real tree: rxjs 7.8.2's sources (language_trees.sh `ts`), one Program over
# every .ts file and its TypeChecker (bench/tsls/, Node), with rxjs's own
# path mapping ('rxjs', 'rxjs/*' onto src/) so that every import resolves.
#
#   bench/tsls_check.sh [--prask PRASK]... [--functions N] [--types N] [--namesakes] [--package NAME]
#
# With --package, the tree is instead the npm package NAME (`npm pack NAME`,
# unpacked under $PRASK_KERNEL_DIR/ts-NAME), which must ship its .ts
# sources (zod and immer do, under src/); its own name as an import path
# is mapped onto its sources as rxjs's is.
#
# Each --prask is a build (default: this tree's build-bench/src/prask, which
# definition_check.sh builds); the figures of several stand side by side, in
# the order given. Drawn, seeded by SAMPLE_SEED (1), are names that one
# symbol defines for the whole tree (parameters, locals and an object
# literal's keys aside): N functions and methods whose bodies hold a call
# (--functions, 40), and N types (--types, 30) spread evenly over classes,
# interfaces and type aliases; --namesakes draws among every name, a name
# declared by several symbols with one of them. `prask NAME --json .` runs in
# the tree for each (BENCH_JOBS at once, default 4; ZODE_WORKERS threads each,
# default 1). Per build it prints:
# - ripple: a row {path F, via U} is right when F holds a call or `new` whose
#   callee resolves (imports followed) to a function or method named U that a
#   file of a kept dependent row `in U` declares and that holds a use of the
#   name's symbol; one that resolves to a member such a method implements or
#   overrides (an interface's `schedule`) counts too, and apart. Recall, over
#   the names whose ripple found at most 20 files: of the followed units (the
#   first 12 distinct of the kept rows, as ripple picks them at 9760c3f) the
#   files outside the dependent rows' that call one of their symbols, and how
#   many the rows list.
# - dependencies, for the functions whose first seed is a declaration: a row
#   {N, path:line} is right when a name N of the function (its overloads,
#   signature and body) resolves there; a wrong one is a local (a parameter,
#   a local, a callback's or type parameter), a builtin or global (lib.d.ts),
#   another type's member, or another namesake. Of the functions of the seed's
#   own file that the body calls bare or on `this`, those with a row (past the
#   cap of 24 apart).
# - first seeds: the first definition site is a declaration of the symbol (for
#   an overloaded function any overload's line or the implementation's).
# - units: of the dependent rows inside a function (a function or its
#   overload signature, a method, a function a variable or field holds;
#   callbacks are their function's), `in NAME` names it.
# Then the issues' goals, met or not, and the list of misses (name, row, why):
# $PRASK_KERNEL_DIR/tsls_check/misses.txt, or TSLS_CHECK_LIST.
#
# Needs node and npm; typescript@5 is installed once into
# $PRASK_KERNEL_DIR/tsls (default /tmp/prask-bench), outside the repository.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
source "$here/language_trees.sh"

builds=() options=() package=
while (($# > 0)); do
  case $1 in
    --prask) builds+=(--prask "$(realpath "$2")"); shift 2 ;;
    --functions | --types) options+=("$1" "$2"); shift 2 ;;
    --namesakes) options+=("$1"); shift ;;
    --package) package=$2; shift 2 ;;
    *) sed -n '/^#   bench/p' "$0" | cut -c3- >&2; exit 2 ;;
  esac
done
if ((${#builds[@]} == 0)); then builds=(--prask "$repo/build-bench/src/prask"); fi
for ((i = 1; i < ${#builds[@]}; i += 2)); do
  if [[ ! -x ${builds[i]} ]]; then
    echo "no prask at ${builds[i]}: build it, or name one with --prask" >&2
    exit 2
  fi
done
for tool in node npm; do
  if ! command -v "$tool" >/dev/null; then echo "needs $tool (apt-get install nodejs npm)" >&2; exit 2; fi
done

if [[ -n $package ]]; then
  tree=$PRASK_KERNEL_DIR/ts-${package//\//-}
  if [[ ! -d $tree ]]; then
    rm -rf "$tree.partial" && mkdir -p "$tree.partial"
    (cd "$tree.partial" && tar xzf "$(npm pack --silent "$package" | tail -1)" && rm -f ./*.tgz)
    mv "$tree.partial/package" "$tree" && rm -rf "$tree.partial"
  fi
else
  language_tree ts
  tree=$language_tree_dir
  options+=(--name rxjs)  # its tree holds src/ alone
fi
typescript=$PRASK_KERNEL_DIR/tsls
version=$(node -p "require('$typescript/node_modules/typescript/package.json').version" 2>/dev/null || true)
if [[ $version != 5.* ]]; then
  echo "installing typescript@5 into $typescript ..." >&2
  npm install --prefix "$typescript" --no-audit --no-fund --no-save --no-package-lock --silent typescript@5
fi

exec node "$here/tsls/tsls_check.mjs" --typescript "$typescript" --tree "$tree" \
  --list "${TSLS_CHECK_LIST:-$PRASK_KERNEL_DIR/tsls_check/misses.txt}" --jobs "${BENCH_JOBS:-4}" \
  "${options[@]}" "${builds[@]}"
