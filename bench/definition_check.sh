#!/usr/bin/env bash
# Check of the seed of `prask SYMBOL` (the definition sites its report names)
# and of its kind, with Universal Ctags as the peer: ctags parses C and C++
# and is the definition finder C programmers use, so where it tags a
# function, that line is the function's definition.
#
# Two samples, drawn at random (SAMPLE_SEED, default 1) from the names ctags
# tags exactly once with a definition kind (every kind it tags by default,
# and local variables; prototypes and extern declarations are not
# definitions), that one tag a function:
#
# - kernel: SAMPLE_KERNEL names (default 150) whose tag is in a .c file of the
#   Linux kernel sources (unpacked outside the repository by kernel_tree.sh),
#   counted over the files git lists there (those prask reads), in any
#   language. prask runs from the tree over ".".
# - src: SAMPLE_SRC names (default 60) whose tag is in a .cpp file of this
#   repository's src/ (C++). A member defined as `Class::name(` is tagged
#   `name` in the scope `Class`; prask is asked the bare name, which must be
#   unique among the tags of src/ as any other. src/ is copied first, so that
#   ctags, prask and the base's prask read the same bytes while others edit
#   it; prask runs from the copy's parent over "src".
#
# For each name it runs `prask NAME --json ROOT` and reads the report's
# definition sites ("def", in the order the report gives them; prask keeps at
# most 40) and kind. Per sample it prints how often the ctags site is the
# first seed, how often it is among the seeds, how often the name gets no
# site, how often the kind is [function], and how many of all the seeds of
# all the names are stray: on a line where ctags has no tag of the name of
# any kind, prototypes and extern declarations included (how many seeds are
# such declarations only is printed beside it). Goals, met or not: on the
# kernel, the ctags site among the seeds for at least 90% of the names, the
# first seed for at least 80%, the kind [function] for at least 80%, and at
# most 5% of the seeds stray; on src/, the first seed at least 85%, among the
# seeds at least 90%, [function] at least 80%. Every name whose first seed is
# not the ctags site or whose kind is not [function], and every stray seed,
# goes with its lines' text into a list, written to
# $PRASK_KERNEL_DIR/definition_check/mismatches.txt (DEFINITION_CHECK_LIST
# sets another path); the script prints where.
#
#   bench/definition_check.sh [BUILD_DIR]     (default: build-bench, built here)
#
# BENCH_BASE=COMMIT runs that commit's prask too (exported and built in
# Release under $PRASK_KERNEL_DIR/prask-base-COMMIT by base_build.sh) on the
# same samples, its figures beside ours. The kernel's tags are kept in
# $PRASK_KERNEL_DIR/definition_check/, under a checksum of the ctags version
# and options; src/ is tagged on every run. DEFINITION_CHECK_JOBS runs as many
# prasks at once (default 1); ZODE_WORKERS sets each one's loader threads.
# Needs Universal Ctags and python3 (tools/install-deps --bench).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(realpath -m "${1:-$repo/build-bench}")

if ! ctags --version 2>/dev/null | grep -q '^Universal Ctags'; then
  echo "needs Universal Ctags as ctags: apt-get install universal-ctags (tools/install-deps --bench)" >&2
  exit 2
fi

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_TESTS=OFF -DPRASK_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${BENCH_JOBS:-3}" --target prask >/dev/null
prask=$build/src/prask

source "$here/kernel_tree.sh"
base_prask=
if [[ -n ${BENCH_BASE:-} ]]; then
  source "$here/base_build.sh"
  base_build prask
  base_prask=$base_build/src/prask
fi
seed=${SAMPLE_SEED:-1}
out=$PRASK_KERNEL_DIR/definition_check
list=${DEFINITION_CHECK_LIST:-$out/mismatches.txt}
mkdir -p "$out" "$(dirname "$list")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Off by default and tagged here: local variables (a local lambda or
# function pointer of the name is another definition of it), prototypes and
# extern declarations (not definitions, but a seed on one is not stray).
ctags_options=(--output-format=json --sort=no --fields=NFnK --kinds-C=+lpx "--kinds-C++=+lpx")
# ctags's JSON tags on stdin as "name TAB path TAB line TAB kind" lines,
# sorted by name.
rows() {
  PYTHONIOENCODING=utf-8:surrogateescape python3 -c '
import json, sys
for line in sys.stdin:
    tag = json.loads(line)
    if tag.get("_type") != "tag" or "line" not in tag:
        continue
    name, path = tag["name"], tag["path"].removeprefix("./")
    if "\t" not in name + path and "\n" not in name + path:
        print(name, path, tag["line"], tag["kind"], sep="\t")
' | LC_ALL=C sort -t "$(printf '\t')" -k 1,1 -S 512M
}

# The kernel's files as git lists them, the files prask reads there.
key=$( (ctags --version | head -n 1; echo "${ctags_options[*]} git-listed") | cksum | cut -d' ' -f1)
kernel_tags=$out/kernel-tags-$key.tsv
if [[ ! -s $kernel_tags ]]; then
  echo "tagging $KERNEL_TREE with ctags into $kernel_tags ..." >&2
  (cd "$KERNEL_TREE" && git ls-files -z --others --exclude-standard | tr '\0' '\n' |
     ctags "${ctags_options[@]}" -L - -f -) | rows >"$kernel_tags.part"
  mv "$kernel_tags.part" "$kernel_tags"
fi
cp -a "$repo/src" "$work/src"
(cd "$work" && ctags "${ctags_options[@]}" -R -f - src) | rows >"$work/src-tags.tsv"

# Draws sample $1 of $2 names from the sorted tags file $3, the tag in a file
# ending in $4: "name TAB path TAB line" in $work/$1.sample, every tag of
# those names in $work/$1.tags; prints how many names could be drawn.
draw() {
  python3 - "$work/$1" "$2" "$3" "$4" "$seed" <<'PY'
import itertools, random, re, sys
prefix, count, tags_path, suffix, seed = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
declarations = {"prototype", "externvar"}
# ctags names lambdas and other anonymous entities __anon and a number.
identifier = re.compile(r"(?!__anon[0-9a-f]+$)[A-Za-z_][A-Za-z0-9_]*")

def groups():
    with open(tags_path, encoding="utf-8", errors="replace") as tags:
        rows = (row.rstrip("\n").split("\t") for row in tags)
        for name, tags in itertools.groupby(rows, key=lambda row: row[0]):
            yield name, list(tags)

candidates = {}
for name, tags in groups():
    definitions = [tag for tag in tags if tag[3] not in declarations]
    if (len(definitions) == 1 and definitions[0][3] == "function" and definitions[0][1].endswith(suffix)
            and identifier.fullmatch(name)):
        candidates[name] = definitions[0]
sample = sorted(random.Random(seed).sample(sorted(candidates), min(count, len(candidates))))
with open(prefix + ".sample", "w") as out:
    for name in sample:
        print(*candidates[name][:3], sep="\t", file=out)
chosen = set(sample)
with open(prefix + ".tags", "w") as out:
    for name, tags in groups():
        if name in chosen:
            out.writelines("\t".join(tag) + "\n" for tag in tags)
print(len(candidates))
PY
}

# One report: prask's JSON for the name $1 in $ask_dest/$1.json, its status
# in $1.status.
ask() {
  local status=0
  "$ask_prask" "$1" --json "$ask_root" >"$ask_dest/$1.json" 2>"$ask_dest/$1.err" || status=$?
  echo "$status" >"$ask_dest/$1.status"
}
export -f ask
# Asks prask $1 about every name of sample $2 from folder $3 over ROOT $4,
# into $work/$2.$5/.
ask_sample() {
  export ask_prask=$1 ask_root=$4 ask_dest=$work/$2.$5
  mkdir -p "$ask_dest"
  echo "asking $5 about ${2}'s $(wc -l <"$work/$2.sample") names ..." >&2
  cut -f1 "$work/$2.sample" | (cd "$3" && xargs -n 1 -P "${DEFINITION_CHECK_JOBS:-1}" bash -c 'ask "$1"' _)
}

sides=(ours)
if [[ -n $base_prask ]]; then sides+=(base); fi
# Sample $1 from folder $2 over ROOT $3.
ask_sides() {
  ask_sample "$prask" "$1" "$2" "$3" ours
  if [[ -n $base_prask ]]; then ask_sample "$base_prask" "$1" "$2" "$3" base; fi
}

kernel_found=$(draw kernel "${SAMPLE_KERNEL:-150}" "$kernel_tags" .c)
src_found=$(draw src "${SAMPLE_SRC:-60}" "$work/src-tags.tsv" .cpp)
ask_sides kernel "$KERNEL_TREE" .
ask_sides src "$work" src

: >"$list"
# Figures of sample $1 (label $2, $3 names to draw from, read in folder $4)
# for each side, and the goals $5 ("figure:op:percent ..."); appends its
# mismatches to the list.
score() {
  python3 - "$work" "$1" "$2" "$3" "$4" "$5" "$list" "$seed" "${base_commit:-}" "${sides[@]}" <<'PY'
import json, sys
work, sample, label, found, folder, goals, list_path, seed, base_commit = sys.argv[1:10]
sides = sys.argv[10:]
names, site = [], {}
with open(f"{work}/{sample}.sample") as rows:
    for row in rows:
        name, path, line = row.rstrip("\n").split("\t")
        names.append(name)
        site[name] = (path, int(line))
tagged = {}
with open(f"{work}/{sample}.tags", encoding="utf-8", errors="replace") as rows:
    for row in rows:
        name, path, line, kind = row.rstrip("\n").split("\t")
        kinds = tagged.setdefault(name, {}).setdefault((path, int(line)), set())
        kinds.add(kind)

files = {}
def text(path, line):
    if path not in files:
        try:
            with open(f"{folder}/{path}", encoding="utf-8", errors="replace") as source:
                files[path] = source.read().split("\n")
        except OSError:
            files[path] = []
    lines = files[path]
    return lines[line - 1].strip()[:120] if 0 < line <= len(lines) else ""

def where(place):
    return f"{place[0]}:{place[1]}"

total = len(names)
figures = {}
with open(list_path, "a") as listing:
    for side in sides:
        side_name = f"base {base_commit}" if side == "base" else side
        first = among = none = function = seeds = stray = declaration = capped = failed = 0
        misses, strays = [], []
        for name in names:
            defs, kind = [], "(failed)"
            try:
                with open(f"{work}/{sample}.{side}/{name}.status") as status_file:
                    status = int(status_file.read())
                with open(f"{work}/{sample}.{side}/{name}.json") as report_file:
                    report = json.load(report_file)
                if status != 0:
                    raise ValueError(status)
                kind = report["seed"]["kind"]
                defs = [(d["path"].removeprefix("./"), d["line"]) for d in report["seed"]["def"]]
            except (OSError, ValueError, KeyError):
                failed += 1
            first += bool(defs) and defs[0] == site[name]
            among += site[name] in defs
            none += not defs
            function += kind == "function"
            capped += len(defs) >= 40
            seeds += len(defs)
            for place in defs:
                kinds = tagged.get(name, {}).get(place)
                if not kinds:
                    stray += 1
                    strays.append((name, place))
                elif kinds <= {"prototype", "externvar"}:
                    declaration += 1
            if not defs or defs[0] != site[name] or kind != "function":
                misses.append((name, kind, defs))
        figures[side] = {"first": first, "among": among, "none": none, "function": function,
                         "stray": stray, "declaration": declaration, "seeds": seeds,
                         "capped": capped, "failed": failed}
        print(f"# {label}, {side_name}: {len(misses)} names whose first seed is not the ctags site"
              " or whose kind is not [function]", file=listing)
        for name, kind, defs in misses:
            state = "site among them" if site[name] in defs else "site not among them"
            print(f"{name}  [{kind}]  {len(defs)} seeds, {state}", file=listing)
            print(f"  ctags  {where(site[name])}  {text(*site[name])}", file=listing)
            if defs:
                print(f"  prask  {where(defs[0])}  {text(*defs[0])}", file=listing)
        print(f"# {label}, {side_name}: {len(strays)} seeds on lines where ctags has no tag of the name",
              file=listing)
        for name, place in strays:
            print(f"{name}  {where(place)}  {text(*place)}", file=listing)
        print(file=listing)

goal_of = {}
for goal in goals.split():
    figure, op, percent = goal.split(":")
    goal_of[figure] = (op, float(percent))

def cell(figure, count, of):
    percent = 100.0 * count / of if of else 0.0
    verdict = ""
    if figure in goal_of:
        op, bound = goal_of[figure]
        verdict = "met" if (percent >= bound if op == ">=" else percent <= bound) else "not met"
    return f"{count:>4}/{of:<5} {percent:5.1f}%  {verdict}"

print(f"{label}: {total} names of {found} that ctags tags once, as a function (SAMPLE_SEED {seed})")
header = f"{'':46}" + "".join(f"{(f'base {base_commit}' if s == 'base' else s):28}" for s in sides) + "goal"
print(header.rstrip())
# A figure's row; per_seed: its share is of the side's seeds, else of the names.
def row(figure, title, per_seed=False):
    line = f"{title:46}"
    for side in sides:
        line += f"{cell(figure, figures[side][figure], figures[side]['seeds'] if per_seed else total):28}"
    if figure in goal_of:
        op, bound = goal_of[figure]
        line += f"{'at least' if op == '>=' else 'at most'} {bound:g}%"
    print(line.rstrip())

row("first", "ctags site is the first seed")
row("among", "ctags site is among the seeds")
row("none", "no definition site")
row("function", "kind [function]")
row("stray", "seeds where ctags has no tag of the name", per_seed=True)
row("declaration", "seeds on a prototype or extern declaration", per_seed=True)
for figure, title in (("capped", "names with 40 seeds (the report's cap)"), ("failed", "runs failed")):
    print((f"{title:46}" + "".join(f"{figures[s][figure]:>4}{'':24}" for s in sides)).rstrip())
PY
}

echo "ctags: $(ctags --version | head -n 1)"
score kernel "kernel ($(basename "$KERNEL_TREE"), .c files)" "$kernel_found" "$KERNEL_TREE" \
  "among:>=:90 first:>=:80 function:>=:80 stray:<=:5"
echo
score src "src/ (.cpp files)" "$src_found" "$work" "first:>=:85 among:>=:90 function:>=:80"
echo
echo "seeds: the definition sites (\"def\") of the reports, at most 40 a name; percentages are of the sampled"
echo "names, on the two rows of seeds of all the seeds the sample's reports name"
echo "mismatches and stray seeds, with their lines: $list"
