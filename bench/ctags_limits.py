"""Definitions that ctags cannot tag, so that the check can count them apart.

Universal Ctags's Rust parser has no kind for a `const` item: it tags none,
in any context (ctags_context.py reads the other lines ctags leaves untagged
in their file). A dependency row on a const of the row's name is no miss of
prask's; `untagged` says why a row's line is one, or None."""

import re

_VISIBILITY = r"(?:pub(?:\s*\([^)]*\))?\s+)?"


def untagged(path, lines, line, name):
    if not path.endswith(".rs") or not 0 < line <= len(lines):
        return None
    if re.match(rf"\s*{_VISIBILITY}const\s+{re.escape(name)}\s*:", lines[line - 1]):
        return "Rust const"
    return None
