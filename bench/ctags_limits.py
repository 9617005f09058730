"""Definitions that ctags cannot tag, so that the check can count them apart.

Universal Ctags's Rust parser tags no `const` item and does not enter a macro
invocation (`cfg_rt! { pub fn spawn ... }`, `pin_project! { pub struct Sleep
... }`), where much of a crate's code stands. A dependency row on such a line
is no miss of prask's; `untagged` says why a row's line is one, or None. It
reads the line's own text and the braces above it, no more: an item line (a
`const`, or inside a macro invocation a `fn`, `struct`, `enum`, `trait`,
`type`, `mod`, `union`, `static` or a field of a struct) whose name is the
row's."""

import re

_VISIBILITY = r"(?:pub(?:\s*\([^)]*\))?\s+)?"
_QUALIFIERS = r"(?:(?:async|unsafe|const|extern(?:\s+\"[^\"]*\")?)\s+)*"
_ITEM = r"(?:fn|struct|enum|trait|type|mod|union|static(?:\s+mut)?)"
_NOISE = re.compile(r"//.*|\"(\\.|[^\"\\])*\"|'(\\.|[^'\\])'")
_MACRO_CALL = re.compile(r"\b(?!macro_rules\b)[A-Za-z_]\w*!\s*$")
_RECORD = re.compile(r"\b(struct|union|enum)\b")


def _const_line(text, name):
    return re.match(rf"\s*{_VISIBILITY}const\s+{re.escape(name)}\s*:", text) is not None


def _item_line(text, name):
    return re.match(rf"\s*{_VISIBILITY}{_QUALIFIERS}{_ITEM}\s+{re.escape(name)}\b", text) is not None


def _field_line(text, name):
    return re.match(rf"\s*{_VISIBILITY}{re.escape(name)}\s*:(?!:)", text) is not None


def _open_braces(lines, line):
    """The text before each '{' still open where line `line` starts, outermost first."""
    stack = []
    for number in range(0, line - 1):
        text = _NOISE.sub("", lines[number])
        for at, c in enumerate(text):
            if c == "{":
                before = text[:at].rstrip()
                if not before and number > 0:  # a brace alone under its header
                    before = _NOISE.sub("", lines[number - 1]).rstrip()
                stack.append(before)
            elif c == "}" and stack:
                stack.pop()
    return stack


def untagged(path, lines, line, name):
    if not path.endswith(".rs") or not 0 < line <= len(lines):
        return None
    text = lines[line - 1]
    if _const_line(text, name):
        return "Rust const"
    item, field = _item_line(text, name), _field_line(text, name)
    if not item and not field:
        return None
    open_braces = _open_braces(lines, line)
    if not any(_MACRO_CALL.search(before) for before in open_braces):
        return None
    if field and not (open_braces and _RECORD.search(open_braces[-1])):
        return None
    return "in a macro invocation"
