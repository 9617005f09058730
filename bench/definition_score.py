"""Figures of one sample of definition_check.sh: prask's reports of the
sampled names beside ctags's tags. Prints a table of the seeds and kinds per
kind group and side, the dependency rows of the function sample, the units of
dependent rows (unit_check.py) and the goals met or not; appends the
mismatches, with their lines' text, to the list.
"""
import argparse
import json
import re
from collections import defaultdict

from ctags_context import kinds_in_context
from ctags_limits import untagged
from ctags_tags import declares_only, defines, expected_kind, tags_by_name
import dependency_faults
import unit_check

CAP = 40  # the most definition sites a report names


def parse_args():
    parser = argparse.ArgumentParser()
    for option in ("prefix", "tags", "folder", "title", "goals", "list", "seed", "base-commit"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--ctags-options", default="", help="the options ctags tagged the tree with")
    parser.add_argument("--units", type=int, default=0)
    parser.add_argument("sides", nargs="+")
    return parser.parse_args()


class Entry:
    """A sampled name: its group and its one ctags definition."""

    def __init__(self, row):
        self.name, self.group, path, line, like = row.rstrip("\n").split("\t")
        self.site = (path, int(line))
        self.function_like = like == "("
        self.expected = expected_kind(self.group, self.function_like)


def load_report(prefix, side, name):
    """The report of a name, or None when prask failed."""
    try:
        with open(f"{prefix}.{side}/{name}.status") as status:
            if int(status.read()) != 0:
                return None
        with open(f"{prefix}.{side}/{name}.json") as report:
            return json.load(report)
    except (OSError, ValueError):
        return None


def seeds_of(report):
    return [(d["path"].removeprefix("./"), d["line"]) for d in report["seed"]["def"]] if report else []


def member(symbol):
    """The name a dependency row stands for: the member of `a.b`, `a->b`, `A::b` (of
    JavaScript's `this.#b` too)."""
    return re.split(r"\.|->|::", symbol)[-1].removeprefix("#")


# The languages whose ctags tags carry no end line, and how a line comment
# opens in each (shell's '#' where a word starts, PHP's '#' unless an
# attribute's "#[").
LINE_COMMENTS = {"Rust": r"//.*", "JavaScript": r"//.*", "TypeScript": r"//.*", "PHP": r"//.*|#(?!\[).*",
                 "Sh": r"(^|(?<=[\s;|&(]))#.*"}


def brace_end(folder, path, line, language):
    """The line of the '}' that closes the first '{' from line `line` of the file, skipping
    strings and comments roughly; None when a ';' comes first (a declaration) or none closes."""
    lines, depth = unit_check.file_lines(folder, path), 0
    for number in range(line - 1, min(len(lines), line + 5000)):
        text = re.sub(LINE_COMMENTS[language] + r"|\"(\\.|[^\"\\])*\"|'(\\.|[^'\\])'", "", lines[number])
        for c in text:
            if c == ";" and depth == 0:
                return None
            if c == "{":
                depth += 1
            elif c == "}" and depth > 0:
                depth -= 1
                if depth == 0:
                    return number + 1
    return None


def load_tags(tags_path, names, paths, folder, row_paths=frozenset()):
    """All tags of the names, by name and place, the function ranges of the paths, and what
    the dependency faults read: the end of each function tag of the names, the files that
    define each name as a function, and the class ranges of the row paths."""
    at = defaultdict(lambda: defaultdict(set))
    ranges = defaultdict(list)
    tree = TreeTags()
    for name, tags in tags_by_name(tags_path):
        for tag in tags:
            if name in names:
                at[name][(tag.path, tag.line)].add((tag.kind, tag.language))
                if tag.group() == "function" and defines(tag.kind, tag.language):
                    tree.function_files[name].add(tag.path)
                    tree.function_places[name].add((tag.path, tag.line))
                    tree.ends[name, tag.path, tag.line] = tag_end(folder, tag)
            if tag.path in row_paths and tag.kind in dependency_faults.CLASS_KINDS:
                tree.class_ranges[tag.path].append((tag.line, tag_end(folder, tag) or tag.line))
            if tag.path in row_paths and tag.group() == "function" and tag_end(folder, tag):
                tree.function_ranges[tag.path].append((tag.line, tag_end(folder, tag)))
            if tag.path not in paths or tag.group() != "function":
                continue
            end = tag_end(folder, tag)
            if end is not None:
                ranges[tag.path].append((tag.line, end, name))
    return at, ranges, tree


def tag_end(folder, tag):
    # A JavaScript or TypeScript head's parameters may hold braces (a
    # destructured parameter, an object type, a default `= {}`), no body's.
    if tag.end is None and tag.language in ("JavaScript", "TypeScript"):
        return unit_check.body_end(unit_check.file_lines(folder, tag.path), tag.line)
    if tag.end is None and tag.language in LINE_COMMENTS:
        return brace_end(folder, tag.path, tag.line, tag.language)
    if tag.end and tag.language == "Ruby":
        return ruby_end(folder, tag)
    return tag.end


def ruby_end(folder, tag):
    """A Ruby method's end: ctags's, unless an `end` at the `def`'s own indent comes first
    (ctags runs on past `until x do ... end` to a later method's end)."""
    lines = unit_check.file_lines(folder, tag.path)
    head = lines[tag.line - 1] if tag.line <= len(lines) else ""
    indent = len(head) - len(head.lstrip())
    if not head.lstrip().startswith("def ") or head.rstrip().endswith("end"):
        return tag.end
    for number in range(tag.line + 1, min(tag.end, len(lines)) + 1):
        text = lines[number - 1]
        if text.strip() == "end" and len(text) - len(text.lstrip()) == indent:
            return number
    return tag.end


class TreeTags:
    """What the dependency faults read of the tags (load_tags)."""

    def __init__(self):
        self.function_files = defaultdict(set)
        self.function_places = defaultdict(set)
        self.ends = {}
        self.class_ranges = defaultdict(list)
        self.function_ranges = defaultdict(list)


class Lines:
    """Lines of the tree's files, for the list."""

    def __init__(self, folder):
        self.folder, self.files = folder, {}

    def lines(self, path):
        if path not in self.files:
            try:
                with open(f"{self.folder}/{path}", encoding="utf-8", errors="replace") as source:
                    self.files[path] = source.read().split("\n")
            except OSError:
                self.files[path] = []
        return self.files[path]

    def __call__(self, path, line):
        lines = self.lines(path)
        return lines[line - 1].strip()[:120] if 0 < line <= len(lines) else ""


def where(place):
    return f"{place[0]}:{place[1]}"


TS_ENDINGS = (".ts", ".tsx", ".mts", ".cts")


def ts_function_line(name, place, text):
    """Whether a TypeScript file's line declares the function `name`: its
    body's head or one of its overload signatures, which ctags tags once (the
    first) and the language service's definition passes over for the body."""
    if not place[0].endswith(TS_ENDINGS):
        return False
    pattern = rf"(export\s+)?(default\s+)?(declare\s+)?(async\s+)?function\s*\*?\s*{re.escape(name)}\b"
    return re.match(pattern, text(*place)) is not None


def first_right(entry, defs, text):
    """Whether the first seed is the ctags site, or where ctags tagged the
    first overload signature of a TypeScript function, its body's head below."""
    if not defs:
        return False
    if defs[0] == entry.site:
        return True
    first = defs[0]
    return (first[0] == entry.site[0] and first[1] > entry.site[1] and entry.site in defs
            and ts_function_line(entry.name, entry.site, text) and ts_function_line(entry.name, first, text))


def score_names(entries, reports, at, text):
    """Seed and kind figures of a list of sampled names on one side."""
    figures = defaultdict(int)
    misses, strays = [], []
    for entry in entries:
        report = reports[entry.name]
        defs = seeds_of(report)
        kind = report["seed"]["kind"] if report else "(failed)"
        figures["names"] += 1
        first = first_right(entry, defs, text)
        figures["first"] += first
        figures["among"] += entry.site in defs
        figures["none"] += not defs
        figures["kind"] += kind == entry.expected
        figures["capped"] += len(defs) >= CAP
        figures["failed"] += report is None
        figures["seeds"] += len(defs)
        for place in defs:
            kinds = at[entry.name].get(place)
            if not kinds and place[0] == entry.site[0] and ts_function_line(entry.name, place, text):
                figures["declaration"] += 1  # an overload signature beside the one ctags tags
            elif not kinds:
                figures["stray"] += 1
                strays.append((entry, place))
            elif all(declares_only(k, language) for k, language in kinds):
                figures["declaration"] += 1
        if not first or kind != entry.expected:
            misses.append((entry, kind, defs))
    return figures, misses, strays


# ctags kinds that no path's head (`std::`, `task::`) can name: a path starts at a
# module, a namespace, a type or a crate. Nor can a Rust path end at a field
# (`use tokio_test::task;`).
NO_PATH_HEAD = {"field", "member", "variable", "function", "method", "enumerator", "constant"}
NO_RUST_PATH_SEGMENT = {"field", "member"}


def path_kinds_ruled_out(folder, entry, name):
    """The ctags kinds that the sampled function's uses of `name` rule out: where every use
    is followed by `::` and a name, a path's head; in Rust, where every use is next to
    `::`, a path's segment; else none."""
    path, line = entry.site
    end = brace_end(folder, path, line, "Rust" if path.endswith(".rs") else "JavaScript")
    if end is None:
        return set()
    body = "\n".join(unit_check.file_lines(folder, path)[line - 1:end])
    body = re.sub(r"//.*|\"(\\.|[^\"\\])*\"", "", body)
    uses = list(re.finditer(rf"(?<![\w.]){re.escape(name)}\b", body))
    # `channel::<i32>(8)` is a call with type arguments, no path.
    heads = [re.compile(r"::[A-Za-z_{*]").match(body, use.end()) is not None for use in uses]
    if uses and all(heads):
        return NO_PATH_HEAD
    tails = [body[:use.start()].endswith("::") for use in uses]
    if uses and path.endswith(".rs") and all(h or t for h, t in zip(heads, tails)):
        return NO_RUST_PATH_SEGMENT
    return set()


def score_dependencies(entries, reports, at, text, folder, ctags_options, tree):
    """Each row is right when ctags tags its name on its line as a definition, in the file
    or in its context alone (ctags_context.py), unless the function writes the name in paths
    only and ctags tags a kind no path names there (path_kinds_ruled_out)."""
    figures = defaultdict(int)
    wrong, spared = [], []
    for entry in entries:
        rows = reports[entry.name]["direct"]["dependencies"] if reports[entry.name] else []
        figures["functions"] += 1
        figures["with rows"] += bool(rows)
        for row in rows:
            place, name = (row["path"].removeprefix("./"), row["line"]), member(row["symbol"])
            figures["rows"] += 1
            kinds = at[name].get(place, set())
            defined, figure = {(k, lang) for k, lang in kinds if defines(k, lang)}, "right"
            if not defined:
                defined, figure = kinds_in_context(place[0], text.lines(place[0]), place[1], name, ctags_options), \
                    "in context"
            if defined and name == row["symbol"] and {k for k, _ in defined} <= path_kinds_ruled_out(folder, entry, name):
                wrong.append((entry, row["symbol"], place, sorted(k for k, _ in defined) + ["in a path"]))
            elif defined:
                figures[figure] += 1
                if figure == "in context":
                    spared.append((entry, row["symbol"], place, "ctags tags it in its context alone"))
            elif not kinds and (why := untagged(place[0], text.lines(place[0]), place[1], name)
                                or closure_variable(entry, place, name, text, tree)):
                figures["untagged"] += 1  # right, where ctags tags nothing
                spared.append((entry, row["symbol"], place, why))
            else:
                wrong.append((entry, row["symbol"], place, sorted(kind for kind, _ in kinds)))
    return figures, wrong, spared


def closure_variable(entry, place, name, text, tree):
    """Why a row that ctags leaves untagged is right: in JavaScript, a variable that a
    function around the sampled one declares (by ctags's ranges), which ctags does not tag
    inside a function."""
    path, line = place
    if path != entry.site[0] or not path.endswith((".js", ".mjs", ".ts")):
        return None
    declared = re.match(rf"\s+(let|const|var)\s+{re.escape(name)}\b", text.lines(path)[line - 1])
    around = any(start < line <= end and start < entry.site[1] <= end for start, end in tree.function_ranges[path])
    return "a variable of a function around it" if declared and around else None


def score_faults(entries, reports, at, tree, text, folder):
    """The function sample's rows that are faults (dependency_faults.py), and the functions
    each body calls that its own file defines, in fewer than 4 files, with a row or not."""
    figures = defaultdict(int)
    faults, missed = [], []
    for entry in entries:
        end = tree.ends.get((entry.name, *entry.site))
        check = dependency_faults.Faults(folder, entry, end)
        rows = reports[entry.name]["direct"]["dependencies"] if reports[entry.name] else []
        # The report lists its first 24 names; the rest are counted, not shown.
        capped = bool(rows) and reports[entry.name]["stats"]["dependencies"] > len(rows)
        for row in rows:
            place = (row["path"].removeprefix("./"), row["line"])
            figures["rows"] += 1
            why = check.of_row(row, at[member(row["symbol"])].get(place, set()), tree.class_ranges[place[0]],
                               text(*place))
            if why:
                figures["faults"] += 1
                faults.append((entry, row["symbol"], place, why))
        listed = {member(row["symbol"]) for row in rows}
        for name in dependency_faults.called_names(check.code, check.language):
            files = tree.function_files.get(name, set())
            # Names of one or two letters are never rows.
            if len(name) < 3 or name in (entry.name, *check.bound) or check.path not in files or len(files) >= 4:
                continue
            # A name the file binds to a module (`var f = require('./f')`) calls that module, not a
            # member of the same name that ctags tags there (`Class.prototype.f = ...`).
            if name in check.modules:
                continue
            # A function nested in the sampled one is its own.
            if end and all(path != check.path or check.line <= line <= end
                           for path, line in tree.function_places[name]):
                continue
            if name in listed:
                figures["callees"] += 1
                figures["found"] += 1
            elif capped:
                figures["past the cap"] += 1
            else:
                figures["callees"] += 1
                missed.append((entry, name))
    return figures, faults, missed


def percent(count, whole):
    return f"{count:>4} {100.0 * count / whole if whole else 0.0:5.1f}%"


def main():
    args = parse_args()
    entries = []
    with open(args.prefix + ".sample") as rows:
        entries = [Entry(row) for row in rows]
    found = {}
    with open(args.prefix + ".found") as rows:
        for row in rows:
            group, count = row.split()
            found[group] = int(count)
    groups = [group for group in found if group != "units"]
    side_names = {side: f"base {args.base_commit}" if side == "base" else side for side in args.sides}
    reports = {side: {entry.name: load_report(args.prefix, side, entry.name) for entry in entries}
               for side in args.sides}

    names = {entry.name for entry in entries}
    paths = set()
    for side in args.sides:
        for entry in entries:
            report = reports[side][entry.name]
            if not report:
                continue
            if entry.group == "function":
                names.update(member(row["symbol"]) for row in report["direct"]["dependencies"])
            if entry.group == "units":
                paths.update(row["path"].removeprefix("./") for row in report["direct"]["dependents"])
    # The names the sampled functions may call, read generously before their ends are known.
    row_paths = set()
    for entry in entries:
        if entry.group != "function":
            continue
        path, line = entry.site
        language = dependency_faults.language_of(path)
        lines = unit_check.file_lines(args.folder, path)[line - 1:line + 400]
        names |= dependency_faults.called_names(dependency_faults.code_of("\n".join(lines), language), language)
        for side in args.sides:
            report = reports[side][entry.name]
            if report:
                row_paths.update(row["path"].removeprefix("./") for row in report["direct"]["dependencies"])
    at, ranges, tree = load_tags(args.tags, names, paths, args.folder, row_paths)
    text = Lines(args.folder)

    by_group = defaultdict(list)
    for entry in entries:
        by_group[entry.group].append(entry)
    # The rows of the table: each group, the macros of a macro sample by form,
    # and the macros of both forms where each was drawn apart.
    table = []
    for group in groups:
        table.append((group, group, by_group[group]))
        if group == "macro":
            table.append(("function-like", "  function-like", [e for e in by_group[group] if e.function_like]))
            table.append(("object-like", "  object-like", [e for e in by_group[group] if not e.function_like]))
    if "macro" not in groups and {"function-like", "object-like"} <= set(groups):
        table.append(("macro", "macro, both", by_group["function-like"] + by_group["object-like"]))

    results = {}  # (row key, side) -> figures
    listing = open(args.list, "a")
    print(f"== {args.title}", file=listing)
    print(f"== {args.title}; SAMPLE_SEED {args.seed}")
    header = (f"{'kind':16}{'side':15}{'names':>7}{'of':>9}  {'first':>11}  {'among':>11}  {'no site':>11}"
              f"  {'kind':>11}  {'seeds':>6}  {'stray':>11}  {'declaration':>11}  capped failed")
    if len(args.sides) > 1:
        header += "  lost"
    print(header)
    for key, title, members in table:
        for side in args.sides:
            figures, misses, strays = score_names(members, reports[side], at, text)
            results[key, side] = figures
            line = (f"{title:16}{side_names[side]:15}{figures['names']:>7}{found.get(key, ''):>9}"
                    f"  {percent(figures['first'], figures['names'])}  {percent(figures['among'], figures['names'])}"
                    f"  {percent(figures['none'], figures['names'])}  {percent(figures['kind'], figures['names'])}"
                    f"  {figures['seeds']:>6}  {percent(figures['stray'], figures['seeds'])}"
                    f"  {percent(figures['declaration'], figures['seeds'])}"
                    f"  {figures['capped']:>6} {figures['failed']:>6}")
            lost = []
            if side == "ours" and "base" in args.sides:
                lost = [e for e in members if first_right(e, seeds_of(reports["base"][e.name]), text)
                        and not first_right(e, seeds_of(reports[side][e.name]), text)]
                line += f"  {len(lost):>4}"
            print(line)
            if title.startswith(" ") or key not in groups:
                continue
            print(f"# {key}, {side_names[side]}: {len(misses)} names whose first seed is not the ctags site"
                  " or whose kind is not the expected one", file=listing)
            for entry, kind, defs in misses:
                state = "site among them" if entry.site in defs else "site not among them"
                print(f"{entry.name}  [{kind}], expected [{entry.expected}]  {len(defs)} seeds, {state}", file=listing)
                print(f"  ctags  {where(entry.site)}  {text(*entry.site)}", file=listing)
                if defs:
                    print(f"  prask  {where(defs[0])}  {text(*defs[0])}", file=listing)
            if lost:
                print(f"# {key}, ours: {len(lost)} names whose first seed was the ctags site at the base, no more",
                      file=listing)
                for entry in lost:
                    print(f"{entry.name}  ctags {where(entry.site)}  {text(*entry.site)}", file=listing)
            print(f"# {key}, {side_names[side]}: {len(strays)} seeds on lines where ctags has no tag of the name",
                  file=listing)
            for entry, place in strays:
                print(f"{entry.name}  {where(place)}  {text(*place)}", file=listing)
    for side in args.sides:
        total = defaultdict(int)
        for group in groups:
            for figure, count in results[group, side].items():
                total[figure] += count
        results["all", side] = total
        print(f"{'all kinds':16}{side_names[side]:15}{total['names']:>7}{'':>9}  {'':>11}  {'':>11}  {'':>11}"
              f"  {'':>11}  {total['seeds']:>6}  {percent(total['stray'], total['seeds'])}"
              f"  {percent(total['declaration'], total['seeds'])}")
    print("expected kinds: function and function-like macro [function]; object-like macro, enumerator, variable,"
          " const, field [value]; the rest [type]")

    if "function" in by_group:
        print()
        print("dependency rows of the function sample (right: ctags tags the name on that line as a definition,"
              " and no name written in paths only (`name::`, `a::name`) lies on a field or a function; in context:"
              " ctags tags it when the row's statement stands alone in the blocks around it, a Rust macro invocation"
              " read as a module; untagged: a Rust const, a variable a C macro declares or a JavaScript variable"
              " of a function around the sampled one, which ctags never tags)")
        print(f"{'side':15}{'functions':>10}{'with rows':>10}{'rows':>7}  {'right':>11}  {'in context':>11}"
              f"  {'both':>11}  {'untagged':>11}")
        for side in args.sides:
            figures, wrong, spared = score_dependencies(by_group["function"], reports[side], at, text, args.folder,
                                                        args.ctags_options.split(), tree)
            tagged = figures["right"] + figures["in context"]
            results["deps", side] = {"right": tagged, "names": figures["rows"]}
            print(f"{side_names[side]:15}{figures['functions']:>10}{figures['with rows']:>10}{figures['rows']:>7}"
                  f"  {percent(figures['right'], figures['rows'])}  {percent(figures['in context'], figures['rows'])}"
                  f"  {percent(tagged, figures['rows'])}  {percent(figures['untagged'], figures['rows'])}")
            print(f"# dependency rows, {side_names[side]}: {len(wrong)} rows on lines where ctags tags no"
                  " definition of the name (or a name in paths on a field or a function)", file=listing)
            for entry, symbol, place, kinds in wrong:
                tagged = f" (ctags: {', '.join(kinds)})" if kinds else ""
                print(f"{entry.name}: {symbol}  {where(place)}{tagged}  {text(*place)}", file=listing)
            print(f"# dependency rows, {side_names[side]}: {len(spared)} rows ctags tags in context alone or"
                  " cannot tag", file=listing)
            for entry, symbol, place, why in spared:
                print(f"{entry.name}: {symbol}  {where(place)} ({why})  {text(*place)}", file=listing)

    if "function" in by_group:
        print()
        print("faults of the dependency rows (a parameter or local of the function, a module its file imports, a"
              " member that a bare name cannot reach) and the functions the body calls that its own file defines"
              " outside it (names of 3 letters or more, fewer than 4 definers in the set) with a row; a callee"
              " without a row in a report whose dependencies passed the cap of 24 rows is counted apart")
        print(f"{'side':15}{'rows':>7}  {'faults':>11}  {'callees':>8}  {'with a row':>11}  {'past the cap':>12}")
        for side in args.sides:
            figures, faults, missed = score_faults(by_group["function"], reports[side], at, tree, text, args.folder)
            results["faults", side] = {"faults": figures["faults"], "names": figures["rows"]}
            results["callees", side] = {"found": figures["found"], "names": figures["callees"]}
            print(f"{side_names[side]:15}{figures['rows']:>7}  {percent(figures['faults'], figures['rows'])}"
                  f"  {figures['callees']:>8}  {percent(figures['found'], figures['callees'])}"
                  f"  {figures['past the cap']:>12}")
            print(f"# dependency faults, {side_names[side]}: {len(faults)} rows", file=listing)
            for entry, symbol, place, why in faults:
                print(f"{entry.name}: {symbol}  {where(place)} ({why})  {text(*place)}", file=listing)
            print(f"# callees of the own file without a row, {side_names[side]}: {len(missed)}", file=listing)
            for entry, name in missed:
                print(f"{entry.name}  {where(entry.site)}: {name}", file=listing)

    if args.units:
        print()
        print(f"units of dependent rows inside functions (right: `in NAME` names the ctags function"
              f" whose range holds the row; one row a name, {args.units} rows wanted)")
        print(f"{'side':15}{'names':>7}{'rows':>7}  {'right':>11}")
        unit_names = sorted(entry.name for entry in by_group["units"])

        def units_side(side, literal_methods, heading, function_label):
            rows = unit_check.pick(unit_names, reports[side], ranges, args.seed, args.units, args.folder,
                                   literal_methods=literal_methods)
            right = [row for row in rows if row.right]
            print(f"{side_names[side]:15}{len(unit_names):>7}{len(rows):>7}  {percent(len(right), len(rows))}")
            print(f"# {heading}, {side_names[side]}: {len(rows) - len(right)} of {len(rows)} rows whose unit is not"
                  f" the {function_label}", file=listing)
            for row in rows:
                if not row.right:
                    print(f"{row.name}: {where(row.place)}  in {row.unit or '(none)'}, {row.function}"
                          f" ({row.start}-{row.end})  {text(*row.place)}", file=listing)
            return right, rows

        for side in args.sides:
            right, rows = units_side(side, "assigned", "units", "ctags function")
            results["units", side] = {"right": len(right), "names": len(rows)}
        # TypeScript's object literal methods read the other way too: every one a function.
        if any(path.endswith(unit_check.TYPESCRIPT) for path in paths):
            print("the same with every method of a TypeScript object literal a function (passed and returned"
                  " literals' too, which ctags's JavaScript parser does not tag)")
            for side in args.sides:
                units_side(side, "every", "units, every literal method", "function")
    print(file=listing)

    goals = args.goals.split()
    if goals:
        print()
        print("goals: " + "; ".join(verdict(goal, results, args.sides, side_names) for goal in goals))


def verdict(goal, results, sides, side_names):
    match = re.fullmatch(r"([a-z-]+)\.([a-z]+)(>=|<=)([0-9.]+)", goal)
    key, figure, op, bound = match[1], match[2], match[3], float(match[4])
    said = []
    for side in sides:
        figures = results.get((key, side))
        if not figures:
            continue
        whole = figures["seeds"] if figure in ("stray", "declaration") else figures["names"]
        share = 100.0 * figures[figure] / whole if whole else 0.0
        met = share >= bound if op == ">=" else share <= bound
        said.append(f"{side_names[side]} {share:.1f}% {'met' if met else 'NOT MET'}")
    return f"{key} {figure} {'≥' if op == '>=' else '≤'} {bound:g}%: {', '.join(said)}"


if __name__ == "__main__":
    main()
