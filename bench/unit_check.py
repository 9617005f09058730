"""The units check of definition_check.sh: whether the `in NAME` of a
dependent row inside a function names that function, by ctags's ranges (the
line after a function tag's line to its end line; the innermost named one
holds the row).

Two readings of ctags's tags: a function ctags names `AnonymousFunction...`
(JavaScript) or `__anon...` (a C++ lambda) has no name of its own, so the row
belongs to the named function around it, or, when the anonymous function is
assigned to a name on its first line (`auto visit = [&](`, `const f = () =>`),
it may be named after that name; and ctags 5.9 leaves out some function declarations
nested in another function's body (after constructs its parser misreads: the
same declarations cut out of their file are tagged), so a `function NAME (`
declaration ctags does not tag on its line gets its range from its braces; in
TypeScript, whose parser tags no function nested in another's body, so does
an object literal's method (`addCase(type, reducer) {` alone on its line) as
ctags's JavaScript parser reads the same code: a method of a literal assigned
to a name (`const api = {`, `module.exports = {`, or a key's value inside one)
is a function, one of a literal passed to a call or returned (`createSlice({`,
`return {`) is no function of its own, so its rows belong to the function
around the literal; a named function expression (`return function
createSlice<`) is a function wherever it stands, as that parser tags it. The
other reading, every literal method a function, is kept as a second figure
(literal_methods="every").
"""
import random
import re
from collections import defaultdict


class Row:
    def __init__(self, name, row, function, start, end, assigned=None):
        self.name, self.function, self.start, self.end = name, function, start, end
        self.place = (row["path"].removeprefix("./"), row["line"])
        self.unit = row["in"]
        # A unit may be written with its scope (`Class::f`, `T.f`); a computed
        # name (`[Symbol.iterator]`) is written whole.
        self.right = self.unit == function or re.split(r"\.|::", self.unit)[-1] in (function, assigned)


ANONYMOUS = ("AnonymousFunction", "__anon")
ASSIGNED = re.compile(r"([A-Za-z_$][\w$]*)\s*=\s*(?:async\s*)?(?:\[|\(|function\b|[A-Za-z_$][\w$]*\s*=>)")
DECLARATION = re.compile(r"^\s*(?:export\s+)?(?:async\s+)?function\b\s*\*?\s*([A-Za-z_$][\w$]*)\s*(?:<.*>)?\s*\(")
JAVASCRIPT = (".js", ".mjs", ".cjs")
# TypeScript: ctags 5.9's parser tags neither a function declared in another
# function's body nor the methods of an object literal there (`addCase(type,
# reducer) {` of a returned builder), which are functions as much.
TYPESCRIPT = (".ts", ".tsx", ".mts", ".cts")
# A named function expression, which ctags's JavaScript parser tags wherever it
# stands (`return function createSlice<`, `xs.map(function getPriority(x) {`).
NAMED_EXPRESSION = re.compile(r"[=(,:?]\s*(?:async\s+)?function\b\s*\*?\s*([A-Za-z_$][\w$]*)\s*[<(]|"
                              r"\breturn\s+(?:async\s+)?function\b\s*\*?\s*([A-Za-z_$][\w$]*)\s*[<(]")
LITERAL_METHOD = re.compile(r"^\s*(?:async\s+)?(?:\*\s*)?([A-Za-z_$][\w$]*)\s*(?:<.*>)?\s*\(.*(?:[)\w\]]|(?<!=)>)\s*\{\s*$")
NOT_METHODS = {"if", "for", "while", "switch", "catch", "function", "return", "with", "else"}


def file_lines(folder, path, files={}):
    """The lines of a file of the tree, read once (none when it cannot be read)."""
    if path not in files:
        try:
            with open(f"{folder}/{path}", encoding="utf-8", errors="replace") as source:
                files[path] = source.read().split("\n")
        except OSError:
            files[path] = []
    return files[path]


def body_end(lines, number):
    """The line of the '}' that closes a JavaScript or TypeScript function's body from its head on line
    `number`: the first '{' outside its parameters' parentheses (a default `= {}` is no
    body) and its twin, strings and line comments passed over roughly; None when a ';'
    outside brackets comes first or none closes."""
    parens = braces = 0
    for at in range(number - 1, min(len(lines), number + 5000)):
        text = re.sub(r"//.*|\"(\\.|[^\"\\])*\"|'(\\.|[^'\\])*'|`(\\.|[^`\\])*`", "", lines[at])
        for c in text:
            if c == "(":
                parens += 1
            elif c == ")" and parens > 0:
                parens -= 1
            elif parens > 0:
                continue
            elif c == ";" and braces == 0:
                return None
            elif c == "{":
                braces += 1
            elif c == "}" and braces > 0:
                braces -= 1
                if braces == 0:
                    return at + 1
    return None


STRIPPED = re.compile(r"//.*|\"(\\.|[^\"\\])*\"|'(\\.|[^'\\])*'|`(\\.|[^`\\])*`")


def opener_before(lines, number, column):
    """The (line, column) of the '{' left open before column `column` of line `number`
    (1-based lines), strings and line comments passed over roughly; None when none is."""
    depth = 0
    for at in range(number - 1, max(-1, number - 5001), -1):
        text = STRIPPED.sub(lambda m: " " * len(m.group(0)), lines[at])
        if at == number - 1:
            text = text[:column]
        for col in range(len(text) - 1, -1, -1):
            if text[col] == "}":
                depth += 1
            elif text[col] == "{":
                if depth == 0:
                    return at + 1, col
                depth -= 1
    return None


def text_before(lines, number, column):
    """The code before column `column` of line `number`, the lines above joined to it (at
    most 5), trimmed at the end."""
    first = max(0, number - 6)
    above = [STRIPPED.sub("", line) for line in lines[first:number - 1]]
    return "\n".join(above + [STRIPPED.sub("", lines[number - 1][:column])]).rstrip()


def in_assigned_literal(lines, number):
    """Whether the method whose head is line `number` belongs to an object literal assigned
    to a name (or to a key's value inside one), or to a class: what ctags's JavaScript parser
    tags. A literal passed to a call, returned, or in any other place is none."""
    place = (number, len(lines[number - 1]) - len(lines[number - 1].lstrip()))
    while True:
        place = opener_before(lines, *place)
        if place is None:
            return False
        before = text_before(lines, *place)
        if re.search(r"(^|[^=!<>])=$", before):
            return True
        if before.endswith(":") and not before.endswith("::"):
            continue
        # A class body: `class Name ... {` on the header's lines.
        header = before.rsplit(";", 1)[-1].rsplit("}", 1)[-1]
        return re.search(r"\bclass\b", header) is not None


def add_declarations(ranges, folder, path, files, literal_methods="assigned"):
    """Adds the ranges of the JavaScript function declarations of the file that ctags does
    not tag on their line (once a file, `files` noting the files done), and in TypeScript
    those of an object literal's methods too: of the literals ctags's JavaScript parser
    reads as assigned, or of every literal with literal_methods="every"."""
    typescript = path.endswith(TYPESCRIPT)
    if path in files or not (path.endswith(JAVASCRIPT) or typescript):
        return
    files.add(path)
    tagged = {start for start, _, _ in ranges.get(path, ())}
    for number, text in enumerate(file_lines(folder, path), 1):
        found = DECLARATION.match(text)
        name = found.group(1) if found else None
        if not found and typescript:
            found = NAMED_EXPRESSION.search(text)
            name = found and (found.group(1) or found.group(2))
        if not found and typescript:
            found = LITERAL_METHOD.match(text)
            if found and (found.group(1) in NOT_METHODS or re.search(r"\bfunction\b", text)):
                found = None
            if found and literal_methods != "every" and not in_assigned_literal(file_lines(folder, path), number):
                found = None
            name = found and found.group(1)
        if found and number not in tagged:
            lines = file_lines(folder, path)
            end = body_end(lines, number)
            if end is not None:
                ranges[path].append((number, end, name))


def enclosing(ranges, path, line):
    """The innermost function range (start, end, name) of the file holding the line after its
    first (the header's name, which the function's own row or a macro ctags took for one stands on)."""
    holding = [span for span in ranges.get(path, ())
               if span[0] < line <= span[1] and not span[2].startswith(ANONYMOUS)]
    return max(holding, default=None)


def assigned_name(ranges, folder, path, line):
    """The name the innermost anonymous function holding the line is assigned to on its first
    line, if any."""
    anonymous = [span for span in ranges.get(path, ())
                 if span[0] < line <= span[1] and span[2].startswith(ANONYMOUS)]
    if not anonymous:
        return None
    lines = file_lines(folder, path)
    start = max(anonymous)[0]
    text = lines[start - 1] if start <= len(lines) else ""
    found = ASSIGNED.search(text)
    return found.group(1) if found else None


def pick(names, reports, ranges, seed, count, folder, literal_methods="assigned"):
    """One dependent row inside a function for each name in a seeded order, until count rows;
    literal_methods chooses the reading of TypeScript's object literal methods (add_declarations)."""
    ranges = defaultdict(list, {path: list(spans) for path, spans in ranges.items()})
    done = set()
    order = list(names)
    random.Random(f"{seed} unit names").shuffle(order)
    rows = []
    for name in order:
        report = reports.get(name)
        if len(rows) == count:
            break
        if not report:
            continue
        inside = []
        for row in report["direct"]["dependents"]:
            path = row["path"].removeprefix("./")
            add_declarations(ranges, folder, path, done, literal_methods)
            span = enclosing(ranges, path, row["line"])
            if span:
                assigned = assigned_name(ranges, folder, path, row["line"])
                inside.append(Row(name, row, span[2], span[0], span[1], assigned))
        if inside:
            rows.append(random.Random(f"{seed} {name}").choice(inside))
    return rows
