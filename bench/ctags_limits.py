"""Definitions that ctags cannot tag, so that the check can count them apart.

Universal Ctags's Rust parser has no kind for a `const` item: it tags none,
in any context (ctags_context.py reads the other lines ctags leaves untagged
in their file). Nor does its C parser tag a variable that a macro declares
at file scope (`static DEFINE_SPINLOCK(callback_lock);`, `DEFINE_PER_CPU(int,
x);`): only the preprocessor knows the macro. A dependency row on such a line
of the row's name is no miss of prask's; `untagged` says why a row's line is
one, or None."""

import re

_VISIBILITY = r"(?:pub(?:\s*\([^)]*\))?\s+)?"


def untagged(path, lines, line, name):
    if not 0 < line <= len(lines):
        return None
    text = lines[line - 1]
    if path.endswith(".rs") and re.match(rf"\s*{_VISIBILITY}const\s+{re.escape(name)}\s*:", text):
        return "Rust const"
    declared = rf"(static\s+)?[A-Z][A-Z0-9_]*\((.*,\s*)?{re.escape(name)}\s*(,[^()]*)?\);"
    if path.endswith((".c", ".h")) and re.match(declared, text):
        return "a variable a macro declares"
    return None
