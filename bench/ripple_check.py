#!/usr/bin/env python3
"""Check of the `tangential ripple` rows of `prask SYMBOL` on real trees: the
share of rows that name a file holding a call of the row's unit in code.

  bench/ripple_check.py [--prask PATH] [--base PATH] [--functions N] [SET...]

A SET is a tree that bench/language_trees.sh lays out under $PRASK_KERNEL_DIR
(default /tmp/prask-bench), read in the files of its endings: glibc (.c), gold
(.cc, binutils' gold, GNU style C++), go, rust, java, python, js, ts, php,
ruby, shell; without a set, all of them. From each it draws, seeded by
SAMPLE_SEED (1), N functions (default 40; --functions) that Universal Ctags
tags exactly once as a function or method in a file of the set's endings,
runs `prask NAME --json .` in the tree for each (BENCH_JOBS at once, default
4, each on ZODE_WORKERS threads, default 1: the check counts rows, it times
nothing), and reads every ripple row `PATH via UNIT`.

A row is right when PATH holds a call of UNIT in code, as a plain reading of
the file tells: comments and strings blanked by a small lexer of the file's
language (written for clarity, not speed; here-documents, triple quotes and
raw strings included), on a line where ctags tags no definition or
declaration of UNIT (functions, methods, prototypes, macros). A call is
`UNIT (`, Unicode white space allowed before the bracket; in shell it is
UNIT as a command's first word (at a line's start, or after `;`, `&&`, `||`,
`|`, `&`, `(`, `$(`, a backquote, `{`, `!`, `then`, `do`, `else`, `if`,
`elif`, `while`, `until`, `time`, `exec`, `command` or `builtin`), and in
Ruby also `.UNIT` on a value and `UNIT` with its arguments after a space (a
word, a quote, a symbol, a number, `[`, `@`, `$`, `{`), never `UNIT =` nor
a modifier after it (`UNIT if x`). Per set it prints the functions, those
with ripple rows, the rows and the right share, for --prask (default
build-bench/src/prask) and, with --base, for that build beside it; the goal,
95% in every set, as met or not. Rows that are wrong go to a list,
$PRASK_KERNEL_DIR/ripple_check/wrong.txt (RIPPLE_CHECK_LIST sets another
path), with the set, the function, the row and the lines where UNIT stands.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import subprocess
import sys

SETS = {
    "glibc": (".c",), "gold": (".cc",), "go": (".go",), "rust": (".rs",), "java": (".java",),
    "python": (".py",), "js": (".js",), "ts": (".ts",), "php": (".php",), "ruby": (".rb",), "shell": (".sh",),
}
FUNCTION_KINDS = {"function", "method", "func", "singletonMethod", "member"}
# Tags that define or declare a unit: a line holding one is no call of it.
DEFINING_KINDS = FUNCTION_KINDS | {"prototype", "macro", "alias", "class", "constructor"}
GOAL = 0.95
WHITE = "\\s\u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000"


def tree_files(tree, endings):
    """The files prask reads: no hidden folders, none of 4 MiB or more."""
    found = []
    for folder, subfolders, names in os.walk(tree):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith(".") and d != "node_modules")
        for name in sorted(names):
            path = os.path.join(folder, name)
            if name.endswith(endings) and os.path.isfile(path) and os.path.getsize(path) < 4 << 20:
                found.append(os.path.relpath(path, tree))
    return found


def ctags(tree, files):
    """ctags's tags of `files` as (name, path, line, kind) tuples."""
    tags = []
    for start in range(0, len(files), 2000):
        out = subprocess.run(["ctags", "-f", "-", "--output-format=json", "--fields=NFnK", "--kinds-C=+p",
                              "--kinds-C++=+p", "--map-C++=+.h", "-L", "-"], cwd=tree, capture_output=True,
                             input="\n".join(files[start:start + 2000]), text=True).stdout
        for line in out.splitlines():
            try:
                tag = json.loads(line)
            except ValueError:
                continue
            if tag.get("_type") == "tag" and "line" in tag:
                tags.append((tag["name"], tag["path"], tag["line"], tag.get("kind", "")))
    return tags


# The plain reading: comments and strings become spaces, line feeds stay.
def blank(text, start, end):
    return "".join(c if c == "\n" else " " for c in text[start:end])


def strip_code(text, language):
    out, i, n = [], 0, len(text)
    line_comment = {"python": "#", "ruby": "#", "shell": "#", "php": "#"}.get(language)
    heredoc = None  # the delimiter of a here-document whose body starts on the next line
    while i < n:
        c = text[i]
        if c == "\n" and heredoc:
            end = re.compile(r"^[ \t]*" + re.escape(heredoc) + r"\b", re.M).search(text, i + 1)
            stop = end.start() if end else n
            out.append("\n" + blank(text, i + 1, stop))
            i, heredoc = stop, None
            continue
        two = text[i:i + 2]
        if language == "ruby" and text.startswith("=begin", i) and (i == 0 or text[i - 1] == "\n"):
            end = text.find("\n=end", i)
            stop = n if end < 0 else end + 5
            out.append(blank(text, i, stop))
            i = stop
            continue
        if (two == "//" and language not in ("python", "ruby", "shell")) or \
                (c == "#" and line_comment and not (language == "php" and two == "#[") and
                 not (language == "shell" and i > 0 and text[i - 1] not in " \t\n;|&(")):
            stop = text.find("\n", i)
            stop = n if stop < 0 else stop
            out.append(blank(text, i, stop))
            i = stop
            continue
        if two == "/*" and language not in ("python", "ruby", "shell"):
            stop = text.find("*/", i + 2)
            stop = n if stop < 0 else stop + 2
            out.append(blank(text, i, stop))
            i = stop
            continue
        literal = ruby_or_js_literal(text, i, language)
        if literal:
            out.append(blank(text, i, literal))
            i = literal
            continue
        here = None
        if language == "shell" and not text.startswith("<<<", i):
            here = re.compile(r"<<-?[ \t]*(['\"]?)([A-Za-z_]\w*)\1").match(text, i)
        elif language == "ruby":
            here = re.compile(r"<<[-~]?(['\"]?)([A-Z_][A-Z0-9_]*)\1").match(text, i)
        elif language == "php":
            here = re.compile(r"<<<[ \t]*(['\"]?)([A-Za-z_]\w*)\1").match(text, i)
        if here and not (language == "ruby" and i > 0 and text[i - 1].isalnum()):
            heredoc = here.group(2)
            out.append(text[i:here.end()])
            i = here.end()
            continue
        quote = None
        if language == "python":
            m = re.compile(r"(?i)(?<![\w])[rbuf]{0,2}('''|\"\"\"|'|\")").match(text, i)
            if m and (m.start(1) == i or not text[i - 1:i].isalnum()):
                quote = m.group(1)
                out.append(text[i:m.start(1)])
                i = m.start(1)
        elif language == "rust" and c == "'":
            m = re.compile(r"'(\\.[^']*|[^\\'\n])'").match(text, i)
            if m:
                out.append(blank(text, i, m.end()))
                i = m.end()
                continue
            out.append(c)
            i += 1
            continue
        elif language == "rust" and re.compile(r"b?r#*\"").match(text, i) and not text[i - 1:i].isalnum():
            m = re.compile(r"b?r(#*)\"").match(text, i)
            stop = text.find('"' + m.group(1), m.end())
            stop = n if stop < 0 else stop + 1 + len(m.group(1))
            out.append(blank(text, i, stop))
            i = stop
            continue
        elif c in "\"'" or (c == "`" and language in ("go", "js", "ts", "shell", "ruby", "php")):
            quote = c
        if quote:
            j = i + len(quote)
            raw = (language == "go" and quote == "`") or (language == "shell" and quote == "'")
            while j < n and not text.startswith(quote, j):
                j += 2 if text[j] == "\\" and not raw else 1
            stop = min(n, j + len(quote))
            out.append(blank(text, i, stop))
            i = stop
            continue
        out.append(c)
        i += 1
    return "".join(out)


REGEX_AFTER = re.compile(r"(?:^|[(,=~!&|{\[;:?+\-*%<>]|\b(?:return|if|unless|when|and|or|not|typeof|case|in))\s*$")
PERCENT = re.compile(r"%[qQwWiIrsx]?([\[({<|!/])")
CLOSERS = {"[": "]", "(": ")", "{": "}", "<": ">"}


def ruby_or_js_literal(text, i, language):
    """The end of a regular expression literal (JavaScript, TypeScript, Ruby) or of Ruby's `%w[...]`,
    `?x` and `$'` that starts at i; None when none starts there."""
    c = text[i]
    if language not in ("js", "ts", "ruby"):
        return None
    line_start = text.rfind("\n", 0, i) + 1
    before = text[line_start:i]
    if c == "/" and text[i + 1:i + 2] not in ("/", "*") and REGEX_AFTER.search(before):
        j, in_class = i + 1, False
        while j < len(text) and text[j] != "\n":
            if text[j] == "\\":
                j += 2
                continue
            if text[j] == "[":
                in_class = True
            elif text[j] == "]":
                in_class = False
            elif text[j] == "/" and not in_class:
                return j + 1
            j += 1
        return None
    if language != "ruby":
        return None
    if c == "$" and i + 1 < len(text) and text[i + 1] in "'\"`":
        return i + 2
    if c == "?" and i + 1 < len(text) and text[i + 1] in "'\"`" and not (before[-1:].isalnum() or before[-1:] in ")]"):
        return i + 2
    m = PERCENT.match(text, i)
    if m and not (before.rstrip()[-1:].isalnum() or before.rstrip()[-1:] in ")]") and \
            (i + 1 < len(text) and text[i + 1] != " "):
        opener = m.group(1)
        closer = CLOSERS.get(opener, opener)
        depth, j = 1, m.end()
        while j < len(text):
            if text[j] == "\\":
                j += 2
                continue
            if text[j] == closer:
                depth -= 1
                if depth == 0:
                    return j + 1
            elif text[j] == opener and closer != opener:
                depth += 1
            j += 1
        return len(text)
    return None


LANGUAGES = {".c": "c", ".h": "c", ".cc": "c", ".cpp": "c", ".cxx": "c", ".hpp": "c", ".go": "go", ".rs": "rust",
             ".java": "java", ".py": "python", ".js": "js", ".jsx": "js", ".ts": "ts", ".tsx": "ts", ".php": "php",
             ".rb": "ruby", ".sh": "shell"}

# Where a shell command starts: a line's start or a separator, then blanks.
SHELL_COMMAND = (r"(?:^|[;&|(`{]|\$\(|(?<![\w-])(?:then|do|else|if|elif|while|until|time|exec|command|builtin|!))"
                 r"[ \t]*")
# What may follow a command's first word.
SHELL_AFTER = r"(?=[ \t;&|)<>`]|$)"
# The words after which a Ruby name takes no argument.
RUBY_MODIFIERS = ("if", "unless", "while", "until", "and", "or", "then", "rescue", "end", "in")


def call_pattern(unit, language):
    """The calls of `unit` in blanked code, as the language writes them."""
    name = re.escape(unit)
    bracket = r"(?<![\w$])" + name + "[" + WHITE + "]*\\("
    if language == "shell":
        return re.compile(r"(?m)" + SHELL_COMMAND + r"(?<![\w-])" + name + SHELL_AFTER)
    if language == "ruby":
        end = r"(?![\w?!])" if unit[-1].isalnum() or unit[-1] == "_" else ""
        on_value = r"(?<!\.)(?:\.|&\.)[ \t]*" + name + end + r"(?![ \t]*=[^=~>])"
        arguments = (r"(?<![\w$@:.])" + name + end + r"[ \t]+(?!(?:" + "|".join(RUBY_MODIFIERS) + r")\b)"
                     r"(?:[\w\"'\[@${]|:\w|[-*&!][^\s=])")
        return re.compile(bracket + "|" + on_value + "|" + arguments)
    return re.compile(bracket)


def judge(tree, path, unit, definitions):
    """Whether `path` calls `unit` in code, off the lines ctags tags it on; and its lines holding the name."""
    try:
        with open(os.path.join(tree, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
    except OSError:
        return False, []
    language = LANGUAGES.get(os.path.splitext(path)[1], "c")
    code = strip_code(text, language)
    call = call_pattern(unit, language)
    own = definitions.get((unit, path), set())
    right = any(code.count("\n", 0, m.start()) + 1 not in own for m in call.finditer(code))
    lines = [f"{number}: {line.strip()[:120]}" for number, line in enumerate(text.split("\n"), 1)
             if re.search(r"(?<![\w$])" + re.escape(unit) + r"(?!\w)", line)][:4]
    return right, lines


def ripple_rows(prask, tree, name):
    run = subprocess.run([prask, name, "--json", "."], cwd=tree, capture_output=True, text=True,
                         env=dict(os.environ, ZODE_NO_KEEP="1", ZODE_WORKERS=os.environ.get("ZODE_WORKERS", "1")))
    try:
        report = json.loads(run.stdout)
    except ValueError:
        return []
    return [(row["path"].removeprefix("./"), row["via"]) for row in report["tangential"]["ripple"]]


def check_set(label, tree, endings, builds, functions, seed, jobs, wrong):
    files = tree_files(tree, endings)
    tags = ctags(tree, files)
    counts = {}
    for name, path, line, kind in tags:
        if kind in FUNCTION_KINDS:
            counts[name] = counts.get(name, 0) + 1
    names = sorted(name for name, count in counts.items() if count == 1 and len(name) >= 4)
    drawn = random.Random(seed).sample(names, min(functions, len(names)))
    results = {}
    for build_label, prask in builds:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            rows = dict(zip(drawn, pool.map(lambda name: ripple_rows(prask, tree, name), drawn)))
        results[build_label] = rows
    listed = {path for rows in results.values() for each in rows.values() for path, _ in each}
    definitions = {}
    for name, path, line, kind in ctags(tree, sorted(listed)):
        if kind in DEFINING_KINDS:
            definitions.setdefault((name, path), set()).add(line)
    figures = {}
    for build_label, rows in results.items():
        total = right = with_rows = 0
        for name in drawn:
            with_rows += bool(rows[name])
            for path, unit in rows[name]:
                ok, lines = judge(tree, path, unit, definitions)
                total += 1
                right += ok
                if not ok:
                    wrong.write(f"{label} {build_label} {name}: {path} via {unit}\n")
                    for line in lines:
                        wrong.write(f"    {line}\n")
        figures[build_label] = (len(drawn), with_rows, total, right)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--prask", default="build-bench/src/prask")
    parser.add_argument("--base")
    parser.add_argument("--functions", type=int, default=40)
    parser.add_argument("sets", nargs="*")
    args = parser.parse_args()
    root = os.environ.get("PRASK_KERNEL_DIR", "/tmp/prask-bench")
    seed = int(os.environ.get("SAMPLE_SEED", "1"))
    jobs = int(os.environ.get("BENCH_JOBS", "4"))
    builds = [("ours", os.path.abspath(args.prask))]
    if args.base:
        builds.insert(0, ("base", os.path.abspath(args.base)))
    listing = os.environ.get("RIPPLE_CHECK_LIST", os.path.join(root, "ripple_check", "wrong.txt"))
    os.makedirs(os.path.dirname(listing), exist_ok=True)
    print(f"seed {seed}, {args.functions} functions a set; goal: {GOAL:.0%} of the rows right in every set")
    print(f"{'set':8} {'build':5} {'functions':>9} {'with rows':>9} {'rows':>5} {'right':>5} {'share':>7}")
    met = True
    with open(listing, "w") as wrong:
        for label in args.sets or SETS:
            figures = check_set(label, os.path.join(root, f"{label}-tree"), SETS[label], builds, args.functions,
                                seed, jobs, wrong)
            for build_label, (drawn, with_rows, total, right) in figures.items():
                share = right / total if total else 1.0
                if build_label == "ours":
                    met = met and share >= GOAL
                print(f"{label:8} {build_label:5} {drawn:9} {with_rows:9} {total:5} {right:5} {share:7.1%}",
                      flush=True)
    print(f"goal {'met' if met else 'not met'}; wrong rows listed in {listing}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
