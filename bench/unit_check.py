"""The units check of definition_check.sh: whether the `in NAME` of a
dependent row inside a function names that function, by ctags's ranges (the
line after a function tag's line to its end line; the innermost holds the
row).
"""
import random
import re


class Row:
    def __init__(self, name, row, function, start, end):
        self.name, self.function, self.start, self.end = name, function, start, end
        self.place = (row["path"].removeprefix("./"), row["line"])
        self.unit = row["in"]
        # A unit may be written with its scope (`Class::f`, `T.f`).
        self.right = re.split(r"\.|::", self.unit)[-1] == function


def enclosing(ranges, path, line):
    """The innermost function range (start, end, name) of the file holding the line after its
    first (the header's name, which the function's own row or a macro ctags took for one stands on)."""
    holding = [span for span in ranges.get(path, ()) if span[0] < line <= span[1]]
    return max(holding, default=None)


def pick(names, reports, ranges, seed, count):
    """One dependent row inside a function for each name in a seeded order, until count rows."""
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
            span = enclosing(ranges, row["path"].removeprefix("./"), row["line"])
            if span:
                inside.append(Row(name, row, span[2], span[0], span[1]))
        if inside:
            rows.append(random.Random(f"{seed} {name}").choice(inside))
    return rows
