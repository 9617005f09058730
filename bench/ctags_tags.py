"""Universal Ctags's tags for definition_check.sh: what each kind of tag is
to the check, the tags file it keeps, and the samples it draws from it.

  ctags_tags.py rows < CTAGS_JSON > ROWS
      ctags's JSON output (fields NFnKSel) as tab-separated rows: name, path,
      line, kind, language, end line (or empty), and "(" for a macro with a
      parameter list (a function-like macro), else empty.
  ctags_tags.py draw TAGS PREFIX SEED EXTS KINDS [UNITS [TREE]]
      draws from TAGS (rows sorted by name) the names that ctags defines
      exactly once, that tag in a file ending in one of EXTS (".c,.h") of
      TREE (default: the current folder), for
      each kind group of KINDS ("function=100,macro=100"; "function-like" and
      "object-like" draw the macros of one form): PREFIX.sample gets
      "name group path line function-like" rows and PREFIX.found "group count"
      rows (the names each group was drawn from). UNITS names more are drawn
      from the functions as the group "units", for the check of enclosing
      units (unit_check.py).
"""
import itertools
import json
import random
import re
import sys

# Kind groups: a group gathers the kinds of each language that the check
# samples as one, named by the C kind where C has one.
GROUPS = {
    "C": {"function": "function", "macro": "macro", "typedef": "typedef", "enumerator": "enumerator",
          "struct": "struct", "union": "union", "enum": "enum", "variable": "variable", "member": "field"},
    "Go": {"func": "function", "type": "type", "talias": "type", "struct": "struct", "interface": "interface", "const": "const",
           "var": "variable"},
    "Rust": {"function": "function", "method": "function", "struct": "struct", "enum": "enum",
             "interface": "trait", "enumerator": "enumerator", "typedef": "typedef", "macro": "macro",
             "variable": "variable"},
    "Java": {"method": "function", "class": "class", "interface": "interface", "enum": "enum",
             "enumConstant": "enumerator", "field": "field"},
    "Python": {"function": "function", "member": "function", "class": "class", "variable": "variable"},
    "JavaScript": {"function": "function", "method": "function", "generator": "function", "class": "class",
                   "constant": "const", "variable": "variable"},
}
GROUPS["C++"] = dict(GROUPS["C"], **{"class": "class", "alias": "typedef"})
GROUPS["Ruby"] = {"method": "function", "singletonMethod": "function", "class": "class", "module": "class",
                  "constant": "const"}
GROUPS["PHP"] = {"function": "function", "class": "class", "interface": "interface", "trait": "trait",
                 "define": "const"}
GROUPS["Sh"] = {"function": "function"}
GROUPS["Kotlin"] = {"method": "function", "class": "class", "interface": "interface", "object": "class",
                    "typealias": "typedef", "constant": "const", "variable": "variable"}
GROUPS["TypeScript"] = {"function": "function", "method": "function", "generator": "function", "class": "class",
                        "interface": "interface", "enum": "enum", "alias": "typedef", "constant": "const"}

# The kind of prask's report each group should have; a macro's depends on
# its form.
EXPECTED = {"function": "function", "function-like": "function", "object-like": "value", "enumerator": "value",
            "variable": "value", "const": "value", "field": "value", "typedef": "type", "struct": "type",
            "union": "type", "enum": "type", "class": "type", "interface": "type", "trait": "type", "type": "type"}


def macro_form(tag):
    """The group of a macro drawn by its form, as the kinds of the report differ."""
    return "function-like" if tag.function_like else "object-like"


def expected_kind(group, function_like):
    if group == "macro":
        return "function" if function_like else "value"
    return EXPECTED.get(group, "function")


# Tags drawn only where their line passes a test, by language and kind
# (None: every kind). ctags's JavaScript parser tags object literals and
# constructor functions as classes, which no reader of the line would call
# one.
LINE_TESTS = {
    ("JavaScript", "class"): lambda tag, line: re.search(r"\bclass\b", line) is not None,
    # ctags's Kotlin parser tags a lambda's parameters (`{ dir ->`) as methods.
    ("Kotlin", "method"): lambda tag, line: re.search(r"\bfun\b", line) is not None,
}

# The lines of the files read for LINE_TESTS, by path.
FILE_LINES = {}


def line_of(tree, tag):
    if tag.path not in FILE_LINES:
        with open(f"{tree}/{tag.path}", encoding="utf-8", errors="replace") as text:
            FILE_LINES[tag.path] = text.read().split("\n")
    lines = FILE_LINES[tag.path]
    return lines[tag.line - 1] if tag.line <= len(lines) else ""


def drawable(tag, tree):
    tests = [LINE_TESTS.get((tag.language, kind)) for kind in (tag.kind, None)]
    return all(test(tag, line_of(tree, tag)) for test in tests if test is not None)


# Tags that define nothing: declarations (prototypes, extern declarations)
# and the names an import brings in.
DECLARATIONS = {"prototype", "externvar", "packageName", "unknown", "namespace:Python", "using"}
# Names a function's body declares for itself.
LOCALS = {"local", "parameter", "macroparam", "receiver", "label"}


def declares_only(kind, language):
    return kind in DECLARATIONS or f"{kind}:{language}" in DECLARATIONS


def defines(kind, language):
    """A definition as the dependency rows are checked: no local either."""
    return not declares_only(kind, language) and kind not in LOCALS


class Tag:
    __slots__ = ("name", "path", "line", "kind", "language", "end", "function_like")

    def __init__(self, row):
        name, path, line, self.kind, self.language, end, like = row.rstrip("\n").split("\t")
        self.name, self.path, self.line = name, path, int(line)
        self.end = int(end) if end else None
        self.function_like = like == "("

    def group(self):
        return GROUPS.get(self.language, {}).get(self.kind)


def tags_by_name(tags_path):
    """(name, [Tag]) for each name of a tags file sorted by name."""
    with open(tags_path, encoding="utf-8", errors="replace") as rows:
        for name, group in itertools.groupby(rows, key=lambda row: row[:row.find("\t")]):
            yield name, [Tag(row) for row in group]


def rows():
    for line in sys.stdin:
        tag = json.loads(line)
        if tag.get("_type") != "tag" or "line" not in tag:
            continue
        name, path = tag["name"], tag["path"].removeprefix("./")
        if "\t" in name + path or "\n" in name + path:
            continue
        like = "(" if tag["kind"] == "macro" and "signature" in tag else ""
        print(name, path, tag["line"], tag["kind"], tag.get("language", ""), tag.get("end", ""), like, sep="\t")


# ctags names lambdas and other anonymous entities __anon,
# AnonymousFunction or AnonymousClass (PHP's `new class(...) {`) and a number.
IDENTIFIER = re.compile(r"(?!__anon[0-9a-f]+$|Anonymous(?:Function|Class)[0-9a-f]+$)[A-Za-z_][A-Za-z0-9_]*")


def draw(tags_path, prefix, seed, exts, kinds, units=0, tree="."):
    exts = tuple(exts.split(","))
    sizes = {group: int(count) for group, count in (kind.split("=") for kind in kinds.split(","))}
    candidates = {group: {} for group in sizes}
    functions = {}
    for name, tags in tags_by_name(tags_path):
        definitions = [tag for tag in tags if not declares_only(tag.kind, tag.language)]
        if len(definitions) != 1 or not IDENTIFIER.fullmatch(name) or not definitions[0].path.endswith(exts):
            continue
        if not drawable(definitions[0], tree):
            continue
        group = definitions[0].group()
        for key in (group, macro_form(definitions[0]) if group == "macro" else None):
            if key in candidates:
                candidates[key][name] = definitions[0]
        if group == "function":
            functions[name] = definitions[0]
    if units:
        sizes["units"], candidates["units"] = units, functions
    chosen = []
    for group, size in sizes.items():
        names = sorted(candidates[group])
        chosen += [(group, name) for name in random.Random(f"{seed} {group}").sample(names, min(size, len(names)))]
    with open(prefix + ".sample", "w") as out:
        for group, name in sorted(chosen):
            tag = candidates[group][name]
            print(name, group, tag.path, tag.line, "(" if tag.function_like else "", sep="\t", file=out)
    with open(prefix + ".found", "w") as out:
        for group in sizes:
            print(group, len(candidates[group]), sep="\t", file=out)


if __name__ == "__main__":
    if sys.argv[1] == "rows":
        rows()
    else:
        draw(*sys.argv[2:7], units=int(sys.argv[7]) if len(sys.argv) > 7 else 0, tree=sys.argv[8] if len(sys.argv) > 8 else ".")
