#!/usr/bin/env bash
# Check of `prask SYMBOL` against Universal Ctags, the definition finder C
# programmers use, on real trees: the seed (the definition sites the report
# names) and kind of names of each kind ctags tags, the "direct
# dependencies" rows of functions, and, on request, the enclosing unit
# (`in NAME`) of dependent rows.
#
#   bench/definition_check.sh [--build DIR] [--base-only] [SAMPLE [OPTION...]]...
#
# A SAMPLE is a tree named by its preset, or any tree:
# - kernel: the Linux kernel sources (kernel_tree.sh), names tagged in .c and
#   .h files, 100 of each kind: function, function-like and object-like
#   macro, typedef, enumerator, struct, variable, field (a struct's
#   member); the goals of the C definition forms. prask runs over ".".
# - src: a copy of this repository's src/ (copied first, so that ctags and
#   every prask read the same bytes while others edit it), .cpp and .h files;
#   prask runs from the copy's parent over "src". A member defined as
#   `Class::name(` is tagged `name` and asked by that bare name.
# - glibc (GNU style C), go, rust, java, python, js: trees of Debian's
#   packages (language_trees.sh), 60 functions and 30 names of each other
#   kind, and 40 dependent rows' units.
# - ruby, php, shell, ts: Ruby's standard library, Composer's PHP sources,
#   bash-completion's and git's shell scripts, rxjs's TypeScript sources
#   (language_trees.sh), 70 functions, 30 names of each type kind and 40
#   dependent rows' units.
# - --tree DIR: any tree, prask running in DIR over "." (--root sets another
#   ROOT, relative to DIR), with --label NAME (default: DIR's name).
# Options after a sample set its:
#   --ext .c,.h             files whose tags are drawn (by their ending)
#   --kinds KIND=N,...      the kind groups and how many names of each
#   --units N               the dependent rows whose unit is checked
#   --ctags-option OPTION   passed to ctags (C trees map .h to C this way)
# Without a sample: kernel and src.
#
# Kind groups (ctags_tags.py maps each language's kinds to them): function
# (C, C++, Rust and Python functions and methods, Go func, Java method,
# JavaScript function, method and generator), macro (or its forms apart:
# function-like, object-like, as ctags's signature tells), typedef, enumerator
# (Java enum constants too), struct, union, enum, class, interface, trait
# (Rust), type (Go's types and aliases), const (Go, JavaScript), field (Java,
# and C's struct members), variable. JavaScript classes are drawn only where
# their line holds `class` (ctags tags object literals as classes too).
#
# Drawn at random (SAMPLE_SEED, default 1) are names that ctags tags exactly
# once (prototypes, extern declarations and imports are not counted; local
# variables are), that one tag of the group's kinds, in a file of the
# sample's endings; the files are those prask reads (git's listing less the
# hidden paths, the folders prask skips and files of 4 MiB or more). For each
# name `prask NAME --json ROOT` runs; per kind it
# prints how often the ctags site is the first seed and among the seeds, how
# often the name gets no site, how often the kind is the one its ctags kind
# means (functions and function-like macros [function], object-like macros
# (no parameter list in ctags's signature), enumerators, variables, consts
# and fields [value], typedefs and types [type]), the seeds on lines where
# ctags has no tag of the name of any kind (stray) and those on a prototype
# or extern declaration only (a TypeScript function's overload signatures,
# of which ctags tags the first, count as declarations, and its body's head
# below that first signature as the site, where the language service's
# definition goes). For the function sample it reads each "direct
# dependencies" row `name path:line`: right when ctags tags that name (the
# member of `a.name`) on that line as a definition (a local, a parameter, a
# prototype, an extern declaration or an import does not count), in the file
# or, where ctags lost its way in the file or met a Rust macro invocation,
# in the row's statement alone inside the blocks around it
# (ctags_context.py); a bare name that the function writes only before `::`
# is wrong on a field, a variable or a function, one it writes only in Rust
# paths (`use a::name;`) on a field. Rows on a Rust const, which
# ctags never tags, are counted apart (ctags_limits.py), as are JavaScript
# variables of a function around the sampled one. It prints rows,
# right rows in the file and in context, and the shares. Beside them
# (dependency_faults.py) the faults: rows that name a parameter or local of
# the function, a module its file imports, or a member (a field, a method)
# that a bare name cannot reach there; and of the functions the body calls
# that its own file defines (in fewer than 4 files of the tree), the share
# with a row (one a report past its cap of 24 rows leaves out is counted
# apart; a name the file binds to a module by `require` is no own
# function). With --units N it asks 3N more functions and takes, name by
# name, one dependent row that lies inside a function by ctags's ranges
# (after the tag's line, up to its end line), until N:
# right when the row's `in NAME` names that function. The sample seed and
# the sizes are printed, so a run can be repeated. The goals of the issues are
# printed as met or not. The names that miss, the stray seeds, the wrong
# dependency rows and the wrong units, with their lines' text, go to a list,
# $PRASK_KERNEL_DIR/definition_check/mismatches.txt (DEFINITION_CHECK_LIST
# sets another path); the script prints where.
#
# prask is built from this work tree in Release in --build DIR (default
# build-bench). BENCH_BASE=COMMIT runs that commit's prask too (exported and
# built by base_build.sh) on the same names, its figures beside ours, and
# counts the names whose first seed was the ctags site at the base and is no
# more; --base-only runs the base alone. Each tree's tags are kept in
# $PRASK_KERNEL_DIR/definition_check/, keyed by a checksum of the ctags
# version, its options and the tree's listed files with their sizes and
# times. DEFINITION_CHECK_JOBS runs as many ctags and prasks at once (default
# 1); ZODE_WORKERS sets each prask's loader threads. Needs Universal Ctags and
# python3 (tools/install-deps --bench, which installs the trees' packages
# too).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$repo/build-bench
base_only=
jobs=${DEFINITION_CHECK_JOBS:-1}
seed=${SAMPLE_SEED:-1}

if ! ctags --version 2>/dev/null | grep -q '^Universal Ctags'; then
  echo "needs Universal Ctags as ctags: apt-get install universal-ctags (tools/install-deps --bench)" >&2
  exit 2
fi
source "$here/language_trees.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The samples, one index each into these arrays; tree and root are laid out
# once the arguments are read.
labels=() trees=() roots=() exts=() kinds=() units=() ctags_extra=() goals=()
c_headers="--map-C++=-.h --map-ObjectiveC=-.h --map-C=+.h"
# "KIND=$1,..." for the kinds $2...
sized() {
  local size=$1 kind spec=
  for kind in "${@:2}"; do spec+=${spec:+,}$kind=$size; done
  echo "$spec"
}
add_sample() {
  labels+=("$1") trees+=("$2") roots+=("$3") exts+=("$4") kinds+=("$5") units+=("${6:-0}")
  ctags_extra+=("${7:-}") goals+=("${8:-deps.right>=95} $dependency_goals")
}
# The dependency rows' faults and the own file's callees with a row, on every sample.
dependency_goals="faults.faults<=2 callees.found>=95"
c_kinds=(function-like object-like typedef enumerator struct variable field)
preset() {
  case $1 in
    kernel) add_sample kernel kernel . .c,.h "$(sized 100 function "${c_kinds[@]}")" 0 "$c_headers" \
      "function.first>=90 macro.first>=80 macro.among>=90 function-like.kind>=90 object-like.kind>=90
       typedef.first>=80 typedef.among>=90 typedef.kind>=80 enumerator.among>=90 struct.among>=90 all.stray<=5
       deps.right>=99" ;;
    src) add_sample src src src .cpp,.h "function=60,$(sized 30 macro typedef enumerator struct class variable)" 0 "" \
      "function.first>=85 function.among>=90 function.kind>=80 deps.right>=95" ;;
    glibc) add_sample glibc glibc . .c,.h "function=60,$(sized 30 "${c_kinds[@]}")" 40 "$c_headers" \
      "deps.right>=95 units.right>=90 function.first>=95" ;;
    go) add_sample go go . .go "function=60,$(sized 30 type struct interface const variable)" 40 "" \
      "deps.right>=95 units.right>=95 function.first>=95 type.first>=90 struct.first>=90 interface.first>=90" ;;
    rust) add_sample rust rust . .rs "function=60,$(sized 30 struct enum trait enumerator)" 40 "" \
      "deps.right>=90 units.right>=95 function.first>=95 struct.first>=90 enum.first>=90 trait.first>=90" ;;
    java) add_sample java java . .java "function=60,$(sized 30 class interface enumerator field)" 40 "" \
      "deps.right>=95 units.right>=95 function.first>=95 class.first>=90 interface.first>=90" ;;
    python) add_sample python python . .py "function=60,$(sized 30 class variable)" 40 "" \
      "deps.right>=95 units.right>=95 function.first>=95 class.first>=90" ;;
    js) add_sample js js . .js "function=60,$(sized 30 class const variable)" 40 "" \
      "deps.right>=95 units.right>=95 function.first>=95 class.first>=90" ;;
    ruby | php | shell | ts) script_preset "$1" ;;
  esac
}
# Ruby, PHP, shell and TypeScript: 70 functions, 30 names of each type
# kind, the units of 40 dependent rows.
script_preset() {
  local wanted="function.first>=95 deps.right>=90 units.right>=95"
  case $1 in
    ruby) add_sample ruby ruby . .rb function=70,class=30 40 "" "$wanted class.first>=90" ;;
    php) add_sample php php . .php function=70,class=30 40 "" "$wanted class.first>=90" ;;
    shell) add_sample shell shell . .sh function=70 40 "" "${wanted/units.right>=95/units.right>=90}" ;;
    ts) add_sample ts ts . .ts "function=70,$(sized 30 class interface typedef)" 40 "" \
      "$wanted class.first>=90 interface.first>=90 typedef.first>=90" ;;
  esac
}
# Sets field $1 of the last sample to $2.
set_last() {
  local -n field=$1
  if ((${#labels[@]} == 0)); then
    echo "$3 comes after a sample (kernel, src, glibc, go, rust, java, python, js, ruby, php, shell, ts or --tree DIR)" >&2
    exit 2
  fi
  field[-1]=$2
}
while (($# > 0)); do
  case $1 in
    --build) build=$(realpath -m "$2"); shift 2 ;;
    --base-only) base_only=1; shift ;;
    kernel | src | glibc | go | rust | java | python | js | ruby | php | shell | ts) preset "$1"; shift ;;
    --tree) add_sample "$(basename "$(realpath "$2")")" "$(realpath "$2")" . "" function=60; shift 2 ;;
    --label) set_last labels "$2" "$1"; shift 2 ;;
    --root) set_last roots "$2" "$1"; shift 2 ;;
    --ext) set_last exts "$2" "$1"; shift 2 ;;
    --kinds) set_last kinds "$2" "$1"; shift 2 ;;
    --units) set_last units "$2" "$1"; shift 2 ;;
    --ctags-option) set_last ctags_extra "${ctags_extra[-1]} $2" "$1"; shift 2 ;;
    *) sed -n '/^#   bench/,/^# Without/p' "$0" | cut -c3- >&2; exit 2 ;;
  esac
done
if ((${#labels[@]} == 0)); then preset kernel; preset src; fi
for i in "${!labels[@]}"; do
  if [[ -z ${exts[i]} ]]; then
    echo "--tree ${trees[i]} needs --ext (the endings of the files whose names are drawn, e.g. .go)" >&2
    exit 2
  fi
done

# Where each tree lies, laid out now.
for i in "${!labels[@]}"; do
  case ${trees[i]} in
    kernel) source "$here/kernel_tree.sh"; trees[i]=$KERNEL_TREE ;;
    src) mkdir -p "$work/src-copy"; cp -a "$repo/src" "$work/src-copy/src"; trees[i]=$work/src-copy ;;
    glibc | go | rust | java | python | js | ruby | php | shell | ts) language_tree "${trees[i]}"
      trees[i]=$language_tree_dir ;;
  esac
done

sides=()
if [[ -z $base_only ]]; then
  if ! { cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON &&
         cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask; } >"$work/build.log" 2>&1; then
    tail -n 30 "$work/build.log" >&2
    echo "the build of prask in $build failed" >&2
    exit 1
  fi
  sides+=(ours)
  ours_prask=$build/src/prask
fi
base_commit=
if [[ -n ${BENCH_BASE:-} ]]; then
  source "$here/base_build.sh"
  base_build prask
  sides+=(base)
  base_prask=$base_build/src/prask
elif [[ -n $base_only ]]; then
  echo "--base-only needs BENCH_BASE=COMMIT" >&2
  exit 2
fi

out=$PRASK_KERNEL_DIR/definition_check
list=${DEFINITION_CHECK_LIST:-$out/mismatches.txt}
mkdir -p "$out" "$(dirname "$list")"

# Not tagged by default, tagged here: local variables (a local lambda or
# function pointer of the name is another definition of it), prototypes and
# extern declarations (no definitions, but a seed on one is not stray).
# The fields: name, file, line, kind, signature (a macro's parameters), end
# line and language.
ctags_options=(--output-format=json --sort=no --fields=NFnKSel --kinds-C=+lpx "--kinds-C++=+lpx")

# The paths prask never reads: hidden files and folders, and the folders it
# skips by default (src/corpus/skip_list.cpp).
skipped='(^|/)(\.|(out|dist|venv|Pods|build|target|vendor|coverage|zig-out|zig-pkg|DerivedData|dist-types'
skipped+='|node_modules|site-packages|__pycache__)/)'

# Tags the files of sample $1 that prask reads (those git lists, or all under
# the root of a tree that is no git repository, less the skipped paths and
# the files of 4 MiB or more, which prask does not read),
# DEFINITION_CHECK_JOBS ctags at once, into rows sorted by name
# (ctags_tags.py rows); sets tags_file.
tag_sample() {
  local i=$1 tree=${trees[$1]} options
  read -ra options <<<"${ctags_extra[i]}"
  options=("${ctags_options[@]}" "${options[@]}")
  (cd "$tree" && if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
       git ls-files --cached --others --exclude-standard -- "${roots[i]}"
     else
       find "${roots[i]}" -type f | sed 's|^\./||'
     fi) | { grep -Ev "$skipped" || true; } |
    (cd "$tree" && tr '\n' '\0' | xargs -0 -r stat -c '%s %n' | awk '$1 < 4194304 { sub(/^[0-9]+ /, ""); print }') \
      >"$work/${labels[i]}.files"
  local key
  key=$( (ctags --version | head -n 1; echo "${options[*]}"; cd "$tree" &&
          tr '\n' '\0' <"$work/${labels[i]}.files" | xargs -0 -r stat -c '%n %s %Y') | cksum | cut -d' ' -f1)
  tags_file=$out/${labels[i]}-tags-$key.tsv
  if [[ -s $tags_file ]]; then return; fi
  echo "tagging ${labels[i]} ($(wc -l <"$work/${labels[i]}.files") files) with ctags into $tags_file ..." >&2
  split -n "r/$jobs" -d "$work/${labels[i]}.files" "$work/${labels[i]}.chunk."
  local chunk pids=()
  for chunk in "$work/${labels[i]}.chunk."*; do
    (cd "$tree" && ctags "${options[@]}" -L "$chunk" -f - 2>>"$out/${labels[i]}-ctags.log" |
       python3 "$here/ctags_tags.py" rows >"$chunk.tsv") &
    pids+=($!)
  done
  for chunk in "${pids[@]}"; do wait "$chunk"; done
  rm -f "$out/${labels[i]}-tags-"*.tsv
  LC_ALL=C sort -t "$(printf '\t')" -k 1,1 -S 1G "$work/${labels[i]}.chunk."*.tsv >"$tags_file.part"
  mv "$tags_file.part" "$tags_file"
}

# One report: prask's JSON for the name $1 in $ask_dest/$1.json, its status
# in $1.status.
ask() {
  local status=0
  "$ask_prask" "$1" --json "$ask_root" >"$ask_dest/$1.json" 2>"$ask_dest/$1.err" || status=$?
  echo "$status" >"$ask_dest/$1.status"
}
export -f ask
# Asks side $2's prask about every name of sample $1.
ask_sample() {
  local prask_var=${2}_prask
  export ask_prask=${!prask_var} ask_root=${roots[$1]} ask_dest=$work/${labels[$1]}.$2
  mkdir -p "$ask_dest"
  cut -f1 "$work/${labels[$1]}.sample" | sort -u >"$work/${labels[$1]}.names"
  echo "asking $2 about ${labels[$1]}'s $(wc -l <"$work/${labels[$1]}.names") names ..." >&2
  (cd "${trees[$1]}" && xargs -n 1 -P "$jobs" bash -c 'ask "$1"' _ <"$work/${labels[$1]}.names")
}

: >"$list"
echo "ctags: $(ctags --version | head -n 1); SAMPLE_SEED $seed"
for i in "${!labels[@]}"; do
  tag_sample "$i"
  python3 "$here/ctags_tags.py" draw "$tags_file" "$work/${labels[i]}" "$seed" "${exts[i]}" "${kinds[i]}" \
    "$((3 * units[i]))" "${trees[i]}"
  for side in "${sides[@]}"; do ask_sample "$i" "$side"; done
  echo
  python3 "$here/definition_score.py" --prefix "$work/${labels[i]}" --tags "$tags_file" --folder "${trees[i]}" \
    --ctags-options="${ctags_options[*]} ${ctags_extra[i]}" \
    --title "${labels[i]}: ${trees[i]} over ${roots[i]}, files ${exts[i]}, --kinds ${kinds[i]} --units ${units[i]}" \
    --units "${units[i]}" --goals "${goals[i]}" --list "$list" --seed "$seed" --base-commit "$base_commit" \
    "${sides[@]}"
done
echo
echo "seeds: the definition sites (\"def\") of the reports, at most 40 a name; the shares of first, among, none"
echo "and kind are of the kind's names, those of stray and declaration of its seeds"
echo "mismatches, stray seeds, wrong dependency rows and units, with their lines: $list"
