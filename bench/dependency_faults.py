"""The faults of a function's "direct dependencies" rows that ctags's tags and
the function's own text show, for definition_score.py: a row that names a
parameter or local of the function, a module its file imports, or a member
(a field, a method) that a bare name cannot reach; and the functions its body
calls that its own file defines, each of which should have a row.

The reading is lexical and plain, one regular expression per form, so that
it checks the product rather than repeats it: comments and strings are
dropped, a parameter is a word of the head's parentheses, a local is a name
bound by a declaration word, a type before it (C, C++, Java), an assignment
where assignment declares (Python, Ruby, PHP), a loop, a catch, a `with` or
`except` target, a callback's parameters, a macro's parameters or a label.
"""
import re

import unit_check

LANGUAGES = {".c": "C", ".h": "C", ".cc": "C++", ".cpp": "C++", ".cxx": "C++", ".hpp": "C++", ".java": "Java",
             ".go": "Go", ".rs": "Rust", ".py": "Python", ".js": "JavaScript", ".mjs": "JavaScript",
             ".ts": "TypeScript", ".php": "PHP", ".rb": "Ruby", ".sh": "Sh", ".bash": "Sh"}

# Where a bare name never reaches a member, and the ctags kinds of members
# there (a Go method is a func with a receiver, read from its line).
BARE_REACHES_NO_MEMBER = {"C", "Go", "Rust", "Python", "JavaScript", "TypeScript", "PHP"}
MEMBER_KINDS = {"member", "field", "method", "property", "methodSpec"}
CLASS_KINDS = {"class", "interface", "trait", "implementation", "struct"}

COMMENTS = {"Python": r"#.*", "Ruby": r"#.*", "Sh": r"(^|(?<=[\s;|&(]))#.*", "PHP": r"//.*|#(?!\[).*"}
STRINGS = r"\"(\\.|[^\"\\\n])*\"|'(\\.|[^'\\\n])*'|`[^`]*`"
# Where an assignment declares a name.
ASSIGNMENT_DECLARES = {"Python", "Ruby", "PHP"}
TYPED = {"C", "C++", "Java"}


def language_of(path):
    dot = path.rfind(".")
    return LANGUAGES.get(path[dot:], "") if dot >= 0 else ""


def code_of(text, language):
    """The text with comments and strings blanked, lines kept."""
    blank = lambda m: re.sub(r"[^\n]", " ", m.group(0))
    text = re.sub(r"/\*.*?\*/", blank, text, flags=re.S) if language not in ("Python", "Ruby", "Sh") else text
    if language == "Python":
        text = re.sub(r"\"\"\".*?\"\"\"|'''.*?'''", blank, text, flags=re.S)
    return re.sub(COMMENTS.get(language, r"//.*") + "|" + STRINGS, blank, text)


def function_text(folder, path, line, end):
    lines = unit_check.file_lines(folder, path)
    return "\n".join(lines[line - 1:end]) if end else ""


def _words(text):
    return set(re.findall(r"[A-Za-z_]\w*", text))


def parameter_names(text, language):
    """The names a parameter list binds: per item, its last word before a default where
    types come first (C, C++, Java), its '$' word in PHP, else its first word."""
    names, depth, item = set(), 0, ""
    for c in text + ",":
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        if c != "," or depth > 0:
            item += c
            continue
        item = re.sub(r"\b(public|private|protected|readonly|override|mut|ref|final)\b", " ", item.split("=")[0])
        words = re.findall(r"\$?[A-Za-z_]\w*", item)
        if language == "PHP":
            names |= {w[1:] for w in words if w.startswith("$")}
        elif words:
            names.add((words[-1] if language in TYPED else words[0]).lstrip("$"))
        item = ""
    return names


def head_parameters(code, language):
    """The parameters of the head's first parenthesised list."""
    open_at = code.find("(")
    if open_at < 0:
        return set()
    depth = 0
    for i in range(open_at, len(code)):
        depth += {"(": 1, ")": -1}.get(code[i], 0)
        if depth == 0:
            return parameter_names(code[open_at + 1:i], language)
    return set()


# Per language, the forms that bind names in a body: (pattern, how its groups read).
LISTS, WORDS = "list", "words"
BINDINGS = {
    "C": [(r"#\s*define\s+(\w+)", WORDS), (r"#\s*define\s+\w+\(([^)]*)\)", WORDS), (r"\bgoto\s+(\w+)", WORDS)],
    "C++": [(r"\btemplate\s*<([^;{]*?)>\s*$", LISTS), (r"\bcatch\s*\(([^)]*)\)", LISTS),
            (r"\[[^\]]*\]\s*\(([^)]*)\)", LISTS), (r"\bgoto\s+(\w+)", WORDS)],
    "Java": [(r"\(([\w\s,]*)\)\s*->", LISTS), (r"\b(\w+)\s*->", WORDS), (r"\bcatch\s*\(([^)]*)\)", LISTS)],
    "Go": [(r"\b([\w\s,]+?)\s*:=", WORDS), (r"\bfunc\s*\(([^)]*)\)", LISTS), (r"\bgoto\s+(\w+)", WORDS)],
    "Rust": [(r"\blet\s+(?:mut\s+)?\(?([\w\s,]+)", WORDS), (r"\|([\w\s,:&]*)\|", LISTS),
             (r"\bfor\s+\(?([\w\s,]+?)\)?\s+in\b", WORDS), (r"\b(?:Some|Ok|Err)\((\w+)\)\s*=", WORDS)],
    "Python": [(r"\bas\s+(\w+)", WORDS), (r"\bfor\s+([\w\s,()]+?)\s+in\b", WORDS),
               (r"\blambda\s+([^:]*):", LISTS), (r"\b(\w+)\s*:=", WORDS)],
    "JavaScript": [(r"\b(?:let|const|var)\s+(\w+)", WORDS), (r"\b(?:let|const|var)\s+[{\[]([^=]*)[}\]]", WORDS),
                   (r"\(([^()]*)\)\s*(?::\s*[\w<>\[\]]+\s*)?=>", LISTS), (r"\b(\w+)\s*=>", WORDS),
                   (r"\bfunction\s*\w*\s*\(([^)]*)\)", LISTS), (r"\bcatch\s*\(([^)]*)\)", LISTS),
                   (r"\bfor\s*\(\s*(?:let|const|var)\s+(\w+)", WORDS)],
    "PHP": [(r"\bfunction\s*\(([^)]*)\)", LISTS), (r"\bfn\s*\(([^)]*)\)", LISTS),
            (r"\bas\s+\$(\w+)(?:\s*=>\s*\$(\w+))?", WORDS), (r"\bcatch\s*\(([^)]*)\)", LISTS),
            (r"\$(\w+)\s*=(?!=)", WORDS)],
    "Ruby": [(r"\|([\w\s,*&]*)\|", LISTS), (r"^\s*(\w+)\s*(?:,\s*\w+\s*)*=(?!=)", WORDS),
             (r"\bfor\s+([\w\s,]+?)\s+in\b", WORDS)],
    "Sh": [(r"\b(?:local|declare|typeset|readonly)\s+(?:-\w+\s+)*(\w+)", WORDS), (r"\bfor\s+(\w+)\s+in\b", WORDS),
           (r"\bread\s+(?:-\w+\s+)*([\w\s]+)", WORDS), (r"^\s*(\w+)=", WORDS)],
}
BINDINGS["C++"] += BINDINGS["C"][:2]
BINDINGS["TypeScript"] = BINDINGS["JavaScript"]
TYPED_LOCAL = (r"^\s*(?:for\s*\(|(?:\}\s*)?(?:else\s+)?(?:if|while|switch)\s*\()?\s*"
               r"(?!(?:return|goto|case|else|delete|new|throw|sizeof|typeof|do|yield|await)\b)"
               r"(?:(?:const|static|final|struct|unsigned|signed|enum|union|volatile|register)\s+)*"
               r"[A-Za-z_][\w:]*(?:<[^;()]*>)?[\s*&]+(\w+)\s*(?:[=;,\[:)]|$)")
def bound_names(code, language):
    """The parameters and locals a function's text (comments and strings blanked) binds."""
    names = head_parameters(code[:code.find("{")] if "{" in code else code.split("\n", 1)[0], language)
    for pattern, reading in BINDINGS.get(language, []):
        for match in re.finditer(pattern, code, flags=re.M):
            for group in match.groups():
                if group and reading == LISTS:
                    names |= parameter_names(group, language)
                elif group and reading == WORDS:
                    names |= _words(group)
    if language in TYPED:
        for line in code.split("\n")[1:]:
            match = re.match(TYPED_LOCAL, line)
            condition = re.match(r"\s*(\}\s*)?(else\s+)?(if|while|switch)\b", line)
            if match and (not condition or match[0].endswith("=")):
                names.add(match[1])
    if language in ASSIGNMENT_DECLARES:
        names |= set(re.findall(r"^\s*\$?(\w+)\s*(?:,\s*\$?\w+\s*)*=(?!=)", code, flags=re.M))
    return names


def imported_modules(file_text, language):
    """The names a file binds to modules: Python's `import a.b`, `import a.b as x`; Go's
    package names; JavaScript's `import * as x`, `const x = require(...)`."""
    names = set()
    if language == "Python":
        for match in re.finditer(r"^\s*import\s+(.+)$", file_text, flags=re.M):
            for item in match[1].split(","):
                item = item.split("#")[0].strip()
                alias = re.search(r"\bas\s+(\w+)", item)
                names.add(alias[1] if alias else item.split(".")[0].split()[0] if item else "")
    elif language == "Go":
        for block in re.finditer(r"^import\s*\((.*?)\)|^import\s+(.*)$", file_text, flags=re.M | re.S):
            for spec in (block[1] or block[2] or "").split("\n"):
                match = re.match(r"\s*(\w+\s+)?\"([^\"]*)\"", spec)
                if not match:
                    continue
                parts = [p for p in match[2].split("/") if not re.fullmatch(r"v\d+", p)]
                names.add(match[1].strip() if match[1] else parts[-1] if parts else "")
    elif language in ("JavaScript", "TypeScript"):
        names |= set(re.findall(r"\bimport\s+\*\s+as\s+(\w+)", file_text))
        names |= set(re.findall(r"\b(?:const|let|var|import)\s+(\w+)\s*=\s*require\s*\(", file_text))
    return names - {"", "_"}


def called_names(code, language):
    """The names the text calls bare or through a receiver word (`self.f(`, `this.f(`,
    `$this->f(`); in shell and Ruby, every word in a command's or a call's place."""
    if language == "Sh":
        return set(re.findall(r"(?:^|[;&|(`]|\bthen|\bdo|\belse|\$\()\s*([A-Za-z_][\w-]*)", code, flags=re.M))
    receiver = r"(?:(?<![\w.>:$])|(?<=\bself\.)|(?<=\bthis\.)|(?<=\$this->)|(?<=\bself::)|(?<=\bstatic::))"
    if language == "Ruby":
        # `@files` and `$stdout` are variables, no calls.
        return set(re.findall(receiver + r"(?<![@$])([a-z_]\w*[?!]?)", code))
    return set(re.findall(receiver + r"([A-Za-z_]\w*)\s*\(", code))


class Faults:
    """The fault tests of one sampled function."""

    def __init__(self, folder, entry, end):
        self.path, self.line = entry.site
        self.name = entry.name
        self.language = language_of(self.path)
        self.code = code_of(function_text(folder, self.path, self.line, end), self.language)
        self.bound = bound_names(self.code, self.language) - {entry.name}
        whole = "\n".join(unit_check.file_lines(folder, self.path))
        self.modules = imported_modules(whole, self.language)
        self.lines = unit_check.file_lines(folder, self.path)

    def of_row(self, row, kinds, class_ranges, line_text):
        """Why the row is a fault, or None. `kinds` are ctags's (kind, language) on its line,
        `class_ranges` the (start, end) of the classes, structs and interfaces of its file."""
        symbol = row["symbol"]
        if re.search(r"\.|->|::", symbol):
            return None
        if symbol in self.bound:
            return "a parameter or local"
        if symbol in self.modules:
            return "a module the file imports"
        if self.language not in BARE_REACHES_NO_MEMBER:
            return None
        own = {kind for kind, _ in kinds}
        if self.language == "C" and "member" in own:
            return "a field"
        if self.language == "C":
            return None
        if own & MEMBER_KINDS:
            return "a member"
        if self.language == "Go" and re.match(r"\s*func\s*\(", line_text):
            return "a method"
        if own and any(start < row["line"] <= end for start, end in class_ranges):
            return "a member"
        return None


def callees(faults, own_functions, definers):
    """The names the function calls that its own file defines as functions (`own_functions`),
    defined in fewer than 4 files of the set (`definers`)."""
    called = called_names(faults.code, faults.language)
    return sorted(name for name in called & own_functions
                  if definers.get(name, 0) < 4 and name not in faults.bound and name != faults.name)
