#!/usr/bin/env python3
"""The figures of gotypes_check.sh: `prask SYMBOL` reports on the Go standard library judged by what Go's type
checker knows (the tables bench/gotypes writes).

  bench/gotypes_score.py --facts DIR --tree TREE --list PATH [--functions N] [--types N] PRASK...

Draws, seeded by SAMPLE_SEED (1), N functions and methods (40) whose bodies call a function or method and N types
(30), among the names the tree declares once at package level (a function's platform variants count as one), in a
file of the standard library the type checker read (no _test.go file, nothing under vendor/, which prask skips). Runs
`prask NAME --json .` in the tree for each name and build (BENCH_JOBS at once, default 4, on ZODE_WORKERS threads each,
default 1) and scores each build: the ripple rows that call the unit they name and the callers they find, the
dependency rows that name what the body's identifier resolves to and the faults of the others, the first seeds and
the units of dependent rows. Prints the figures side by side and the goals met or not; the misses, with the
reason and the line's text, go to the list.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import subprocess
import sys
from collections import defaultdict

# The names the ripple never follows, as the base (9760c3f) leaves them out: shorter than 4 bytes, the symbol
# itself, and these (src/impact/neighbours/common_names.cpp), compared as they are spelled.
UNFOLLOWED = {
    "id", "do", "ok", "has", "add", "put", "new", "key", "val", "out", "err", "set", "run", "len", "idx", "tmp", "buf",
    "ctx", "res", "req", "get", "name", "data", "item", "self", "this", "init",
    "read", "load", "hash", "free", "open", "next", "reset", "write", "close", "build", "clone", "parse", "clear",
    "store", "count", "value", "items", "slice", "format", "append", "encode", "decode", "deinit", "update", "insert",
    "remove", "compile", "scratch", "resolve",
    "main", "else", "elif", "elsif", "while", "until", "unless", "switch", "catch", "except", "rescue", "match",
    "foreach", "finally", "synchronized", "with", "using", "require", "require_once", "require_relative", "include",
    "include_once", "import", "autoload", "constructor", "__construct", "__destruct", "toString", "String", "Error",
    "valueOf", "hashCode", "equals"}
RIPPLE_NAMES = 12  # the units a ripple follows
RIPPLE_CAP = 20  # the ripple rows a report lists
# The goals: (figure, least or most share).
GOALS = [
    ("ripple rows right", ">=", 0.85), ("ripple recall", ">=", 0.90),
    ("dependency faults", "<=", 0.02), ("callees with a row", ">=", 0.95),
    ("first seed the declaration", ">=", 0.97), ("units right", ">=", 0.97)]


def table(folder, name):
    with open(os.path.join(folder, name + ".tsv"), encoding="utf-8") as rows:
        for row in rows:
            yield row.rstrip("\n").split("\t")


class Facts:
    """The type checker's tables. A place is path:line:col of an object's name where it is declared."""

    def __init__(self, folder):
        self.checked = {path for path, in table(folder, "checked")}
        self.declarations = defaultdict(list)  # key: [(path, line, place)]
        self.keys = defaultdict(set)  # (path, line): the keys declared there
        self.names = {}  # a name declared once: (key, kind)
        for name, key, kind, path, line, col, once in table(folder, "decls"):
            self.declarations[key].append((path, int(line), f"{path}:{line}:{col}"))
            self.keys[path, int(line)].add(key)
            if once == "1":
                self.names[name] = (key, kind)
        self.functions = defaultdict(list)  # path: [(name, place, func line, body's first line, last line)]
        for path, name, place, start, lbrace, rbrace in table(folder, "funcs"):
            self.functions[path].append((name, place, int(start), int(lbrace), int(rbrace)))
        self.literals = defaultdict(list)  # path: [(the name it is assigned to or "", body's first line, last line)]
        for path, name, lbrace, rbrace in table(folder, "literals"):
            self.literals[path].append((name, int(lbrace), int(rbrace)))
        self.calls = defaultdict(set)  # path: places of the functions and methods it calls
        self.callers = defaultdict(set)  # place: paths that call it
        for path, place in table(folder, "calls"):
            self.calls[path].add(place)
            self.callers[place].add(path)
        self.uses = defaultdict(set)  # a function's place: the places of the objects it uses
        for holder, place in table(folder, "uses"):
            self.uses[holder].add(place)
        self.idents = defaultdict(list)  # a function's place: [(name, class, kind, path, line, called)]
        for holder, name, what, kind, path, line, called in table(folder, "idents"):
            self.idents[holder].append((name, what, kind, path, int(line), called == "true"))


class Name:
    def __init__(self, facts, name):
        self.name = name
        self.key, self.kind = facts.names[name]
        self.group = "type" if self.kind == "type" else "function"
        self.declarations = facts.declarations[self.key]
        self.places = {place for _, _, place in self.declarations}


def sample(facts, seed, functions, types):
    """The drawn names: declared once, in a checked file of the library that is no test; functions whose body calls
    a function or method."""
    def library(name):
        _, kind = facts.names[name]
        paths = [path for path, _, _ in facts.declarations[facts.names[name][0]]]
        return kind in ("func", "method", "type") and all(
            path in facts.checked and not path.endswith("_test.go") and not path.startswith("vendor/")
            for path in paths)

    def calls(name):
        return any(called and kind in ("func", "method")
                   for _, _, place in facts.declarations[facts.names[name][0]]
                   for _, _, kind, _, _, called in facts.idents.get(place, ()))

    eligible = sorted(name for name in facts.names if library(name))
    drawn_functions = sorted(n for n in eligible if facts.names[n][1] != "type" and calls(n))
    drawn_types = sorted(n for n in eligible if facts.names[n][1] == "type")
    rng = random.Random(seed)
    return (rng.sample(drawn_functions, min(functions, len(drawn_functions))) +
            rng.sample(drawn_types, min(types, len(drawn_types))))


def run_prask(prask, tree, name):
    env = dict(os.environ, ZODE_NO_KEEP="1", ZODE_WORKERS=os.environ.get("ZODE_WORKERS", "1"))
    run = subprocess.run([prask, name, "--json", "."], cwd=tree, capture_output=True, text=True, env=env)
    try:
        return json.loads(run.stdout) if run.returncode == 0 else None
    except ValueError:
        return None


def path_of(row):
    return row["path"].removeprefix("./")


class Lines:
    """The lines of the tree's files, for the list."""

    def __init__(self, tree):
        self.tree, self.files = tree, {}

    def line(self, path, line):
        if path not in self.files:
            try:
                with open(os.path.join(self.tree, path), encoding="utf-8", errors="replace") as source:
                    self.files[path] = source.read().split("\n")
            except OSError:
                self.files[path] = []
        lines = self.files[path]
        return lines[line - 1] if 0 < line <= len(lines) else ""

    def __call__(self, path, line):
        return self.line(path, line).strip()[:100]

    def name_at(self, place):
        """The identifier declared at a place (its column counts bytes, as go/token's do)."""
        path, line, col = place.rsplit(":", 2)
        text = self.line(path, int(line)).encode()[int(col) - 1:].decode(errors="replace")
        return re.match(r"\w*", text).group()


class Score:
    def __init__(self, facts, names, reports, text):
        self.facts, self.text = facts, text
        self.figures = defaultdict(int)
        self.misses = []
        for name in names:
            report = reports[name.name]
            if report is None:
                self.figures["failed"] += 1
                self.miss(name, "report", "prask failed")
                continue
            self.seeds(name, report)
            self.units(name, report)
            self.ripple(name, report)
            if name.group == "function":
                self.dependencies(name, report)

    def miss(self, name, section, why):
        self.misses.append(f"{name.name} [{name.group}] {section}: {why}")

    def row_text(self, path, line):
        return f"{path}:{line}  {self.text(path, line)}"

    def seeds(self, name, report):
        defs = [(path_of(d), d["line"]) for d in report["seed"]["def"]]
        declared = {(path, line) for path, line, _ in name.declarations}
        group = name.group
        self.figures[f"{group} names"] += 1
        first = bool(defs) and defs[0] in declared
        self.figures[f"{group} first"] += first
        self.figures[f"{group} among"] += any(d in declared for d in defs)
        self.figures[f"{group} none"] += not defs
        if not first:
            where = ", ".join(f"{p}:{l}" for p, l, _ in name.declarations)
            got = self.row_text(*defs[0]) if defs else "no site found"
            self.miss(name, "first seed", f"{got} (declared at {where})")

    def enclosing(self, path, line):
        """The function declarations whose body holds the line."""
        return [f for f in self.facts.functions.get(path, ()) if f[3] <= line <= f[4]]

    def units(self, name, report):
        for row in report["direct"]["dependents"]:
            path, line = path_of(row), row["line"]
            if path not in self.facts.checked:
                continue
            around = self.enclosing(path, line)
            if not around:
                continue
            self.figures["units"] += 1
            unit = row["in"]
            if any(unit == f[0] or unit.endswith("." + f[0]) for f in around):
                self.figures["units right"] += 1
                continue
            # Not the declaration's name, but maybe that of the innermost function literal around the row.
            literals = [f for f in self.facts.literals.get(path, ()) if f[1] <= line <= f[2]]
            literal = max(literals, key=lambda f: (f[1], -f[2]), default=None)
            named = literal is not None and literal[0] != "" and unit == literal[0]
            self.figures["units literal"] += named
            self.miss(name, "unit", f"{self.row_text(path, line)}  in {unit or '(none)'}, the function is "
                                    f"{around[0][0]}{' (the literal around it is ' + unit + ')' if named else ''}")

    def unit_objects(self, name, kept, unit):
        """The functions and methods named `unit` declared in the files of the kept rows in `unit` that use the
        sampled object."""
        found = set()
        for row in kept:
            if row["in"] != unit:
                continue
            for function, place, *_ in self.facts.functions.get(path_of(row), ()):
                if function == unit and self.facts.uses.get(place, set()) & name.places:
                    found.add(place)
        return found

    def ripple(self, name, report):
        kept = report["direct"]["dependents"]
        rows = report["tangential"]["ripple"]
        objects = {}
        for path, unit in ((path_of(r), r["via"]) for r in rows):
            self.figures["ripple rows"] += 1
            if path not in self.facts.checked:
                self.figures["ripple unjudged"] += 1
                self.miss(name, "ripple unjudged", f"{path} via {unit}: no platform checked the file")
                continue
            self.figures["ripple judged"] += 1
            if unit not in objects:
                objects[unit] = self.unit_objects(name, kept, unit)
            if self.facts.calls.get(path, set()) & objects[unit]:
                self.figures["ripple right"] += 1
                continue
            called = sorted(p for p in self.facts.calls.get(path, ()) if self.text.name_at(p) == unit)
            if not objects[unit]:
                why = f"no {unit} of a kept row's file uses {name.name}"
            else:
                why = f"calls no {unit} that uses {name.name}"
            if called:
                why += f"; it calls {unit} of {', '.join(called[:3])}"
            else:
                why += f"; it calls no function or method {unit}"
            self.miss(name, "ripple", f"{path} via {unit}: {why}")
        if report["stats"]["ripple"] > RIPPLE_CAP:
            return
        self.figures["ripple uncut"] += 1
        # Recall: the callers of the units the ripple follows, but the files of the kept rows.
        listed = {path_of(r) for r in rows}
        kept_files = {path_of(r) for r in kept}
        for unit in ripple_names(kept, name.name):
            for place in self.unit_objects(name, kept, unit):
                for caller in sorted(self.facts.callers.get(place, set()) - kept_files):
                    self.figures["ripple callers"] += 1
                    if caller in listed:
                        self.figures["ripple callers found"] += 1
                    else:
                        self.miss(name, "ripple recall", f"{caller} calls {unit} ({place}), no row")

    def same(self, place, other):
        """Whether two declarations, (path, line), are one object: the same line, or platform variants of one
        (p256_generic.go's p256Mul beside p256_asm.go's)."""
        return place == other or bool(self.facts.keys.get(place, set()) & self.facts.keys.get(other, set()))

    def dependencies(self, name, report):
        defs = report["seed"]["def"]
        first = (path_of(defs[0]), defs[0]["line"]) if defs else None
        body = [place for path, line, place in name.declarations if (path, line) == first]
        if not body:
            return
        self.figures["dependency functions"] += 1
        idents = self.facts.idents.get(body[0], [])
        rows = report["direct"]["dependencies"]
        for row in rows:
            symbol, path, line = row["symbol"], path_of(row), row["line"]
            self.figures["dependency rows"] += 1
            resolved = [i for i in idents if i[0] == symbol.rsplit(".", 1)[-1]]
            if any(self.same((i[3], i[4]), (path, line)) for i in resolved):
                self.figures["dependency right"] += 1
                continue
            classes = {i[1] for i in resolved}
            why = next((c for c in ("local", "builtin", "member", "package", "import") if c in classes), "absent")
            self.figures[f"dependency {why}"] += 1
            targets = sorted({f"{i[2]} at {i[3]}:{i[4]}" if i[3] else i[2] for i in resolved})[:3]
            self.miss(name, f"dependency ({why})", f"{symbol}  {self.row_text(path, line)}"
                                                   f"  [the body's {symbol}: {', '.join(targets) or 'none'}]")
        # The functions of the seed's own file that the body calls (names of one or two letters are never rows).
        capped = bool(rows) and report["stats"]["dependencies"] > len(rows)
        callees = {(i[0], i[3], i[4]) for i in idents
                   if i[5] and i[1] == "package" and i[2] == "func" and i[3] == first[0] and len(i[0]) >= 3
                   and i[0] != name.name}
        for callee in sorted(callees):
            if any(row["symbol"] == callee[0] and self.same((path_of(row), row["line"]), callee[1:]) for row in rows):
                self.figures["callees"] += 1
                self.figures["callees found"] += 1
            elif capped:
                self.figures["callees past the cap"] += 1
            else:
                self.figures["callees"] += 1
                self.miss(name, "callee", f"{callee[0]}  {callee[1]}:{callee[2]} has no row")


def ripple_names(kept, symbol):
    names = []
    for row in kept:
        unit = row["in"]
        if len(names) == RIPPLE_NAMES:
            break
        if len(unit) < 4 or unit == symbol or unit in UNFOLLOWED or (unit.startswith("__") and unit.endswith("__")):
            continue
        if unit not in names:
            names.append(unit)
    return names


def share(part, whole):
    return part / whole if whole else None


def figure_lines(f):
    """(label, text, share) of one build's figures, in the table's order."""
    def of(part, whole):
        s = share(part, whole)
        return f"{part}/{whole} {s:6.1%}" if s is not None else f"{part}/{whole}     -"

    names = f["function names"] + f["type names"]
    faults = f["dependency local"] + f["dependency builtin"] + f["dependency member"]
    rows = f["dependency rows"]
    return [
        ("reports failed", f"{f['failed']}", None),
        ("ripple rows (in unchecked files)", f"{f['ripple rows']} ({f['ripple unjudged']})", None),
        ("ripple rows right", of(f["ripple right"], f["ripple judged"]), share(f["ripple right"], f["ripple judged"])),
        ("ripple recall", of(f["ripple callers found"], f["ripple callers"]),
         share(f["ripple callers found"], f["ripple callers"])),
        ("  names whose ripple found <= 20", f"{f['ripple uncut']}", None),
        ("dependency functions, rows", f"{f['dependency functions']}, {rows}", None),
        ("dependency rows right", of(f["dependency right"], rows), None),
        ("  a local", of(f["dependency local"], rows), None),
        ("  a builtin", of(f["dependency builtin"], rows), None),
        ("  another type's member", of(f["dependency member"], rows), None),
        ("dependency faults", of(faults, rows), share(faults, rows)),
        ("  another namesake", of(f["dependency package"], rows), None),
        ("  an import's name", of(f["dependency import"], rows), None),
        ("  no identifier of the body", of(f["dependency absent"], rows), None),
        ("callees with a row", of(f["callees found"], f["callees"]), share(f["callees found"], f["callees"])),
        ("  callees past the cap", f"{f['callees past the cap']}", None),
        ("first seed the declaration", of(f["function first"] + f["type first"], names),
         share(f["function first"] + f["type first"], names)),
        ("  functions", of(f["function first"], f["function names"]), None),
        ("  types", of(f["type first"], f["type names"]), None),
        ("declaration among the seeds", of(f["function among"] + f["type among"], names), None),
        ("no site found", of(f["function none"] + f["type none"], names), None),
        ("units right", of(f["units right"], f["units"]), share(f["units right"], f["units"])),
        ("  others named after a literal", of(f["units literal"], f["units"]), None),
    ]


def label_of(prask):
    parts = os.path.normpath(prask).split(os.sep)
    return parts[-1] if parts[-1] != "prask" else "/".join(parts[-4:-2]) or prask


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--facts", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--functions", type=int, default=40)
    parser.add_argument("--types", type=int, default=30)
    parser.add_argument("prask", nargs="+")
    args = parser.parse_args()
    seed = os.environ.get("SAMPLE_SEED", "1")
    jobs = int(os.environ.get("BENCH_JOBS", "4"))

    facts = Facts(args.facts)
    names = [Name(facts, n) for n in sample(facts, seed, args.functions, args.types)]
    functions = sum(n.group == "function" for n in names)
    print(f"SAMPLE_SEED {seed}: {functions} functions and methods, {len(names) - functions} types of "
          f"{len(facts.checked)} checked files")
    text = Lines(args.tree)
    scores = []
    for prask in args.prask:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            reports = dict(zip((n.name for n in names),
                               pool.map(lambda n: run_prask(prask, args.tree, n.name), names)))
        scores.append((label_of(prask), prask, Score(facts, names, reports, text)))

    columns = [figure_lines(score.figures) for _, _, score in scores]
    width = max(24, *(len(label) for label, _, _ in scores))
    print(f"{'':34}" + "".join(f"{label:>{width}}" for label, _, _ in scores))
    for i, (label, _, _) in enumerate(columns[0]):
        print(f"{label:34}" + "".join(f"{column[i][1]:>{width}}" for column in columns))
    for figure, sense, goal in GOALS:
        states = []
        for column in columns:
            value = next(s for label, _, s in column if label == figure)
            met = value is not None and (value >= goal if sense == ">=" else value <= goal)
            states.append("met" if met else "not met")
        print(f"goal: {figure} {sense} {goal:.0%}: " + ", ".join(
            f"{label} {state}" for (label, _, _), state in zip(scores, states)))

    with open(args.list, "w", encoding="utf-8") as listing:
        print(f"# SAMPLE_SEED {seed}; names: {' '.join(n.name for n in names)}", file=listing)
        for label, prask, score in scores:
            print(f"## {label} ({prask}): {len(score.misses)} misses", file=listing)
            for line in score.misses:
                print(line, file=listing)
    print(f"misses listed in {args.list}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
