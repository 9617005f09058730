#!/usr/bin/env python3
"""Seeds and units of Kotlin and Swift beside a plain reading of the code,
where Universal Ctags 5.9 has no Swift parser and gives Kotlin's functions no
end line.

usage: plain_units_check.py [--declared] PRASK TREE ROOT EXT [FUNCTIONS] [UNITS]

A small lexer blanks strings (their interpolations' code kept: Swift's `\\(...)`,
Kotlin's `${...}`) and comments; function heads (`fun`, `func`, `init`,
`deinit`) and their bodies (braces, or a Kotlin expression after '=') give named
ranges. It draws, seeded by 1, FUNCTIONS (60) names that one head with a body
defines and nothing else does (with --declared: names that heads without a
body, a protocol's or an interface's, declare too), runs `prask NAME --json
ROOT` in TREE for each, and counts the first seed right on that head's line; of
the dependent rows inside a named range (one drawn per name, at most UNITS,
40), the `in NAME` right when it names the innermost range. Names that miss and
wrong units are listed.
"""
import json, os, random, re, subprocess, sys
from collections import defaultdict


def mask(text, swift):
    out = list(text)
    i, n = 0, len(text)
    stack = []  # interpolation frames: (triple, depth)
    state = None  # None code, 's' string, 't' triple string, 'l' line comment, 'b' block comment
    depth_block = 0
    depth = 0
    def blank(j):
        if out[j] != '\n':
            out[j] = ' '
    while i < n:
        c = text[i]
        if state is None:
            if c == '/' and text.startswith('//', i):
                state = 'l'; blank(i); i += 1; continue
            if c == '/' and text.startswith('/*', i):
                state = 'b'; depth_block = 1; blank(i); blank(i + 1); i += 2; continue
            if c == '"':
                if text.startswith('"""', i):
                    state = 't'; blank(i); blank(i + 1); blank(i + 2); i += 3; continue
                state = 's'; blank(i); i += 1; continue
            if c == "'" and not swift:
                # a Kotlin character literal
                j = i + 1
                if j < n and text[j] == '\\':
                    j += 2
                else:
                    j += 1
                while j < n and text[j] != "'" and text[j] != '\n':
                    j += 1
                for k in range(i, min(j + 1, n)):
                    blank(k)
                i = j + 1; continue
            if stack:
                opener, closer = ('(', ')') if swift else ('{', '}')
                if c == opener:
                    stack[-1][1] += 1
                elif c == closer:
                    if stack[-1][1] == 0:
                        triple, _ = stack.pop()
                        state = 't' if triple else 's'
                        blank(i); i += 1; continue
                    stack[-1][1] -= 1
            i += 1; continue
        if state == 'l':
            if c == '\n':
                state = None
            else:
                blank(i)
            i += 1; continue
        if state == 'b':
            if text.startswith('/*', i):
                depth_block += 1; blank(i); blank(i + 1); i += 2; continue
            if text.startswith('*/', i):
                depth_block -= 1; blank(i); blank(i + 1); i += 2
                if depth_block == 0:
                    state = None
                continue
            blank(i); i += 1; continue
        # strings
        if c == '\\':
            if swift and i + 1 < n and text[i + 1] == '(':
                stack.append([state == 't', 0]); blank(i); blank(i + 1); state = None; i += 2; continue
            blank(i)
            if i + 1 < n:
                blank(i + 1)
            i += 2; continue
        if not swift and c == '$' and i + 1 < n and text[i + 1] == '{':
            stack.append([state == 't', 0]); blank(i); blank(i + 1); state = None; i += 2; continue
        if state == 't' and text.startswith('"""', i):
            blank(i); blank(i + 1); blank(i + 2); state = None; i += 3; continue
        if state == 's' and c == '"':
            blank(i); state = None; i += 1; continue
        if state == 's' and c == '\n' and not swift:
            state = None
        blank(i); i += 1
    return ''.join(out)


KOTLIN_HEAD = re.compile(r'\bfun\b\s*(?:<[^>]*(?:<[^>]*>[^>]*)*>\s*)?((?:[\w.<>?, ]*?\.)?)(`[^`\n]+`|\w+)\s*\(')
SWIFT_HEAD = re.compile(r'\b(?:func\s+(\w+)\s*(?:<[^>{]*>)?\s*\(|(init)[?!]?\s*(?:<[^>{]*>)?\s*\(|(deinit)\s*\{|(subscript)\s*\()')


def closing(m, at, opener, closer):
    depth = 0
    for j in range(at, len(m)):
        if m[j] == opener:
            depth += 1
        elif m[j] == closer:
            depth -= 1
            if depth == 0:
                return j
    return None


def line_of(starts, pos):
    import bisect
    return bisect.bisect_right(starts, pos)  # 1-based


def indent_of(m, line_start):
    j = line_start
    while j < len(m) and m[j] in ' \t':
        j += 1
    return j - line_start


def expression_end(m, starts, at, head_indent):
    """The end line of a Kotlin expression body starting at `at`."""
    depth = 0
    j = at
    n = len(m)
    while j < n:
        c = m[j]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
            if depth < 0:
                return line_of(starts, j)
        elif c == '\n' and depth == 0:
            # next non-blank line
            k = j + 1
            while k < n:
                e = m.find('\n', k)
                e = n if e < 0 else e
                if m[k:e].strip():
                    break
                k = e + 1
            if k >= n:
                return line_of(starts, j)
            code = m[k:m.find('\n', k) if m.find('\n', k) >= 0 else n].strip()
            prev = m[m.rfind('\n', 0, j) + 1:j].rstrip()
            if indent_of(m, k) <= head_indent and not code[:1] in '.?:+-*/%&|^<>=([,' and not prev.endswith(('=', '+', '-', '*', '/', '&&', '||', '.', '(', ',', '?:', '->', '{')):
                return line_of(starts, j)
            if code.startswith(('fun ', 'val ', 'var ', 'class ', 'override ', 'private ', 'public ', 'internal ', '@')) and indent_of(m, k) <= head_indent:
                return line_of(starts, j)
        j += 1
    return line_of(starts, n - 1)


def functions(text, swift):
    """(name, head line, start line, end line or None for no body)"""
    m = mask(text, swift)
    starts = [0] + [i + 1 for i, c in enumerate(m) if c == '\n']
    out = []
    for h in (SWIFT_HEAD if swift else KOTLIN_HEAD).finditer(m):
        if swift:
            name = next(g for g in h.groups() if g)
        else:
            name = h.group(2).strip('`')
        head_line = line_of(starts, h.start())
        ls = starts[head_line - 1]
        head_indent = indent_of(m, ls)
        if swift and name == 'deinit':
            brace = h.end() - 1
        else:
            close = closing(m, h.end() - 1, '(', ')')
            if close is None:
                continue
            # the rest of the head: up to '{' or (Kotlin) '=' at depth 0
            j = close + 1
            depth = 0
            brace = None
            while j < len(m):
                c = m[j]
                if c in '(<[':
                    depth += 1
                elif c in ')>]' and depth > 0 and not (c == '>' and m[j - 1] == '-'):
                    depth -= 1
                elif depth == 0 and c == '{':
                    brace = j; break
                elif depth == 0 and c == '=' and not swift and m[j + 1:j + 2] not in ('=', '>'):
                    brace = ('expr', j + 1); break
                elif depth == 0 and c == '\n':
                    k = j + 1
                    while k < len(m) and m[k] in ' \t\n':
                        k += 1
                    nxt = m[k:k + 8]
                    if not (nxt.startswith(('->', 'throws', 'rethrows', 'where', 'async', '{', ':', '=')) or m[:j].rstrip().endswith((':', ',', '->'))):
                        break
                elif depth == 0 and c in '};':
                    break
                j += 1
        if brace is None:
            out.append((name, head_line, None))
            continue
        if isinstance(brace, tuple):
            end = expression_end(m, starts, brace[1], head_indent)
        else:
            close = closing(m, brace, '{', '}')
            if close is None:
                continue
            end = line_of(starts, close)
        out.append((name, head_line, end))
    return out


def run_prask(prask, tree, root, name):
    r = subprocess.run([prask, name, '--json', root], cwd=tree, capture_output=True, text=True,
                       env=dict(os.environ, ZODE_NO_KEEP='1'))
    try:
        return json.loads(r.stdout)
    except Exception:
        return None


def main():
    args = sys.argv[1:]
    declared = '--declared' in args
    args = [a for a in args if a != '--declared']
    prask, tree, root, ext = args[0:4]
    count = int(args[4]) if len(args) > 4 else 60
    units_wanted = int(args[5]) if len(args) > 5 else 40
    swift = ext == '.swift'
    base = os.path.join(tree, root)
    ranges = {}
    defs = defaultdict(list)  # name -> [(path, line, has body)]
    for folder, dirs, files in os.walk(base):
        dirs[:] = [d for d in dirs if d not in ('node_modules', '.git', 'build')]
        for f in files:
            if not f.endswith(ext):
                continue
            path = os.path.relpath(os.path.join(folder, f), tree)
            rel = os.path.relpath(os.path.join(folder, f), base)
            text = open(os.path.join(folder, f), encoding='utf-8', errors='replace').read()
            fs = functions(text, swift)
            ranges[path] = [(s, e, n) for n, s, e in fs if e is not None]
            for n, s, e in fs:
                defs[n].append((path, s, e is not None))
            for t in re.finditer(r'\b(?:class|interface|object|typealias|struct|enum|protocol|var|val|let|case|actor)\s+(\w+)', mask(text, swift)):
                defs[t.group(1)].append((path, 0, False))
    if declared:
        # one definition with a body, and declarations without one (a protocol's, an interface's)
        names = sorted(n for n, d in defs.items() if sum(1 for x in d if x[2]) == 1 and
                       all(x[2] or x[1] > 0 for x in d) and len(d) >= 2 and len(n) >= 4 and
                       n not in ('init', 'deinit', 'subscript'))
        for n in names:
            defs[n] = [x for x in defs[n] if x[2]]
    else:
        names = sorted(n for n, d in defs.items() if len(d) == 1 and d[0][2] and len(n) >= 4 and n not in ('init', 'deinit', 'subscript'))
    rnd = random.Random(1)
    drawn = rnd.sample(names, min(count, len(names)))
    first_right = 0
    misses = []
    unit_rows = []
    for name in drawn:
        rep = run_prask(prask, tree, root, name)
        if rep is None:
            misses.append(('fail', name)); continue
        sites = rep['seed']['def']
        want = defs[name][0]
        if sites and sites[0]['path'] == want[0] and sites[0]['line'] == want[1]:
            first_right += 1
        else:
            misses.append(('seed', name, want[0], want[1], [(s['path'], s['line']) for s in sites[:3]]))
        inside = []
        for row in rep['direct']['dependents']:
            p = row['path']
            if p not in ranges:
                continue
            holders = [r for r in ranges[p] if r[0] < row['line'] <= r[1]]
            if not holders:
                continue
            inner = max(holders, key=lambda r: r[0])
            inside.append((row, inner))
        if inside:
            unit_rows.append((name, rnd.choice(inside)))
    rnd.shuffle(unit_rows)
    unit_rows = unit_rows[:units_wanted]
    unit_right = sum(1 for _, (row, inner) in unit_rows if row['in'] == inner[2])
    print(f'{tree} {root} {ext}: first seeds {first_right}/{len(drawn)} ({100.0 * first_right / max(1, len(drawn)):.1f}%); '
          f'units {unit_right}/{len(unit_rows)} ({100.0 * unit_right / max(1, len(unit_rows)):.1f}%)')
    for m in misses:
        print('  miss', *m)
    for name, (row, inner) in unit_rows:
        if row['in'] != inner[2]:
            print('  unit', name, row['path'], row['line'], repr(row['in']), 'want', inner[2], 'from', inner[0])


main()
