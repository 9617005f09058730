"""A second reading, by ctags, of a line that ctags tags nothing on in its file.

ctags reads a file once, top to bottom; where its parser loses its way (in
JavaScript after `options.depth ??= depth` in one method, or after a
statement that ends without a ';'), it tags nothing more of the class or the
file, and the definitions below go untagged. It does not enter a macro
invocation either (Rust's `cfg_rt! { pub fn spawn ... }`), where much of a
crate's code stands.

`kinds_in_context` gives ctags the row's own statement inside the headers of
the blocks open around it (every other line left blank, so that the line
numbers hold), a Rust macro invocation read as the module it expands to, and
returns the kinds ctags then tags the name with on that line as a
definition. ctags still judges the line: a comparison or a call is no
definition in any context."""

import json
import os
import re
import subprocess
import tempfile

from ctags_tags import defines

_BRACED = (".c", ".h", ".cc", ".cpp", ".hpp", ".rs", ".go", ".java", ".js", ".mjs", ".cjs", ".ts", ".php")
_STRINGS = r"//.*|/\*.*?\*/|\"(\\.|[^\"\\])*\"|`(\\.|[^`\\])*`"
# A Rust quote opens a one-character literal or a lifetime (`'a`), elsewhere a string.
_NOISE = {"rs": re.compile(_STRINGS + r"|'(\\.|[^'\\])'"), "": re.compile(_STRINGS + r"|'(\\.|[^'\\])*'")}
_MACRO_CALL = re.compile(r"\b(?!macro_rules\b)([A-Za-z_]\w*)!\s*\{")
# A line at the statement's own indentation that still continues it.
_GOES_ON = re.compile(r"\s*(where\b|[{)\].?:])")
_MOST_LINES = 2000  # of a statement, past its first line


def _braces(text, noise):
    return noise.sub("", text)


def _headers(lines, line, noise):
    """The line numbers (0-based) that open the blocks still open where line `line` starts."""
    stack = []
    for number in range(line - 1):
        text = _braces(lines[number], noise)
        for at, c in enumerate(text):
            if c == "{":
                opened = [number]
                if not text[:at].strip() and number > 0:  # a brace alone under its header
                    opened.append(number - 1)
                stack.append(opened)
            elif c == "}" and stack:
                stack.pop()
    return stack


def _indent(text):
    return len(text) - len(text.lstrip())


def _statement(lines, line, noise):
    """The line numbers (0-based) of the statement that starts on line `line`: until its
    braces close, and the lines that continue it (indented deeper, or led by `where`, a
    brace or a closing bracket)."""
    first, depth, kept = line - 1, 0, []
    for number in range(first, min(len(lines), first + _MOST_LINES)):
        text = lines[number]
        if (number > first and depth <= 0 and text.strip() and _indent(text) <= _indent(lines[first])
                and not _GOES_ON.match(text)):
            break
        kept.append(number)
        for c in _braces(text, noise):
            depth += (c == "{") - (c == "}")
    return kept


def context_text(path, lines, line):
    """The file's text as the context reading gives it to ctags."""
    noise = _NOISE["rs" if path.endswith(".rs") else ""]
    keep = set(_statement(lines, line, noise))
    headers = _headers(lines, line, noise)
    for opened in headers:
        keep.update(opened)
    shown = [lines[number] if number in keep else "" for number in range(len(lines))]
    if path.endswith(".rs"):
        for opened in headers:
            shown[opened[0]] = _MACRO_CALL.sub(lambda call: f"mod {call[1]} {{", shown[opened[0]])
    return "\n".join(shown) + "\n" + "}\n" * len(headers)


def kinds_in_context(path, lines, line, name, options):
    """The kinds ctags tags `name` with, as a definition, on line `line` once the line
    stands in its context alone; options are the check's ctags options."""
    if not path.endswith(_BRACED) or not 0 < line <= len(lines):
        return set()
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, os.path.basename(path))
        with open(copy, "w", encoding="utf-8") as out:
            out.write(context_text(path, lines, line))
        run = subprocess.run(["ctags", *options, "-f", "-", copy], capture_output=True, text=True, check=False)
    kinds = set()
    for row in run.stdout.splitlines():
        tag = json.loads(row)
        if tag.get("_type") == "tag" and tag.get("name") == name and tag.get("line") == line:
            kinds.add((tag["kind"], tag.get("language", "")))
    return {(kind, language) for kind, language in kinds if defines(kind, language)}
