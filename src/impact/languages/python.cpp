// Python (`.py .pyx`): `def` blocks by indentation, an assignment defines
// anywhere (a local in a function), statements end with their lines, and
// members are the definitions indented under a `class` (a function's nested
// `def` is its own). Triple quotes open strings; `import x` and `import a.b
// as x` bind modules. The statement words here also lead no definition in
// Ruby, shell and Elixir.
#include "impact/languages/profiles.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/languages/import_words.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

constexpr std::string_view kPythonKeywords[] = {
    "as", "if", "in", "is", "or", "and", "def", "del", "for", "not", "try", "None", "True", "elif", "else", "from",
    "pass", "with", "False", "async", "await", "break", "class", "raise", "while", "yield", "assert", "except",
    "global", "import", "lambda", "return", "finally", "continue", "nonlocal"
};
static_assert(sortedByLengthAndBytes(kPythonKeywords));

// The names of the `builtins` module (Python 3.11) and of a module's own
// globals (`__name__`, `__file__`).
constexpr std::string_view kPythonPredeclared[] = {
    "abs", "all", "any", "bin", "chr", "dir", "hex", "int", "len", "map", "max", "min", "oct", "ord", "pow", "set",
    "str", "sum", "zip", "bool", "dict", "eval", "exec", "exit", "hash", "help", "iter", "list", "next", "open",
    "quit", "repr", "type", "vars", "aiter", "anext", "ascii", "bytes", "float", "input", "print", "range", "round",
    "slice", "super", "tuple", "divmod", "filter", "format", "locals", "object", "sorted", "IOError", "OSError",
    "Warning", "__doc__", "compile", "complex", "credits", "delattr", "getattr", "globals", "hasattr", "license",
    "setattr", "EOFError", "Ellipsis", "KeyError", "TabError", "__file__", "__name__", "__spec__", "callable",
    "property", "reversed", "Exception", "NameError", "TypeError", "__debug__", "bytearray", "copyright",
    "enumerate", "frozenset", "IndexError", "SystemExit", "ValueError", "__cached__", "__import__", "__loader__",
    "breakpoint", "isinstance", "issubclass", "memoryview", "BufferError", "ImportError", "LookupError",
    "MemoryError", "SyntaxError", "SystemError", "UserWarning", "__package__", "classmethod", "BytesWarning",
    "RuntimeError", "TimeoutError", "UnicodeError", "__builtins__", "staticmethod", "BaseException", "FutureWarning",
    "GeneratorExit", "ImportWarning", "OverflowError", "StopIteration", "SyntaxWarning", "AssertionError",
    "AttributeError", "ExceptionGroup", "NotImplemented", "RecursionError", "ReferenceError", "RuntimeWarning",
    "UnicodeWarning", "ArithmeticError", "BlockingIOError", "BrokenPipeError", "ConnectionError", "EncodingWarning",
    "FileExistsError", "PermissionError", "ResourceWarning", "__annotations__", "__build_class__",
    "EnvironmentError", "IndentationError", "InterruptedError", "ChildProcessError", "FileNotFoundError",
    "IsADirectoryError", "KeyboardInterrupt", "UnboundLocalError", "ZeroDivisionError", "BaseExceptionGroup",
    "DeprecationWarning", "FloatingPointError", "NotADirectoryError", "ProcessLookupError", "StopAsyncIteration",
    "UnicodeDecodeError", "UnicodeEncodeError", "ModuleNotFoundError", "NotImplementedError", "ConnectionResetError",
    "UnicodeTranslateError", "ConnectionAbortedError", "ConnectionRefusedError", "PendingDeprecationWarning"
};
static_assert(sortedByLengthAndBytes(kPythonPredeclared));

constexpr Binder kPythonBinders[] = {{BinderForm::Lambda, "lambda"}};

constexpr std::string_view kPythonRecordHeads[] = {"class"};

constexpr std::string_view kPythonReceivers[] = {"cls", "self"};

// `import a, b.c as d` binds a and d.
void addImports(std::string_view line, bool&, std::vector<std::string_view>& out) {
    if (!startsWithImportWord(line, "import")) return;
    std::string_view rest = line.substr(6);
    while (!rest.empty()) {
        const size_t comma = std::min(rest.find(','), rest.size());
        const std::string_view item = trimBlanks(rest.substr(0, comma));
        if (const std::optional<size_t> as = findWholeWordAt(item, "as")) {
            out.push_back(firstImportWord(item.substr(*as + 2)));
        } else {
            out.push_back(firstImportWord(item));
        }
        rest = comma == rest.size() ? std::string_view{} : rest.substr(comma + 1);
    }
}

// The items of an import list (`a, b as c`): each binds its alias, else itself.
void addImportItems(std::string_view items, std::string_view from, std::vector<ImportBinding>& out) {
    while (!items.empty()) {
        const size_t comma = std::min(items.find(','), items.size());
        std::string_view item = trimBlanks(items.substr(0, comma));
        while (!item.empty() && (item.front() == '(' || item.back() == ')' || item.back() == '\\')) {
            item = trimBlanks(item.front() == '(' ? item.substr(1) : item.substr(0, item.size() - 1));
        }
        const std::optional<size_t> as = findWholeWordAt(item, "as");
        const std::string_view module = as ? trimBlanks(item.substr(0, *as)) : item;
        const std::string_view name = as ? firstImportWord(item.substr(*as + 2)) : item;
        if (!name.empty()) {
            // `from p import m` binds m to p.m or to p's own m; `import a.b` binds a.b to a.b;
            // `from p import *` binds every name, `*`.
            out.push_back({name, from.empty() ? module : from, '.'});
        }
        items = comma == items.size() ? std::string_view{} : items.substr(comma + 1);
    }
}

// `import a.b as x` binds x to a.b; `from .p import f, g as h` loads .p and
// binds f and h to it, also over the lines of a bracketed list.
void addImportBindings(std::string_view line, bool& in_block, std::vector<ImportBinding>& out) {
    if (in_block) {
        // The list's module is the one its `from` line loaded, the last binding without a name before it.
        const auto loaded =
            std::find_if(out.rbegin(), out.rend(), [](const ImportBinding& b) { return b.name.empty(); });
        if (loaded != out.rend()) addImportItems(line, loaded->target, out);
        in_block = line.find(')') == std::string_view::npos;
    } else if (line.starts_with("import") && importWordEnd(line, 0) == 6) {
        addImportItems(line.substr(6), {}, out);
    } else if (line.starts_with("from") && importWordEnd(line, 0) == 4) {
        const std::string_view rest = trimBlanks(line.substr(4));
        const std::optional<size_t> import = findWholeWordAt(rest, "import");
        if (!import) return;
        const std::string_view from = trimBlanks(rest.substr(0, *import));
        const std::string_view items = trimBlanks(rest.substr(*import + 6));
        out.push_back({{}, from, '.'});
        addImportItems(items, from, out);
        in_block = items.starts_with('(') && items.find(')') == std::string_view::npos;
    }
}

}  // namespace

// Python's simple statements and the words that open an expression or a clause.
constexpr std::string_view kScriptStatementWords[24] = {
    "assert", "raise", "del",  "global", "nonlocal", "print", "exec", "pass", "not",   "lambda", "yield", "await",
    "return", "with",  "elif", "else",   "except",   "if",    "while", "for", "import", "from",  "and",   "or"};

constexpr LanguageProfile kPythonProfile{
    .name = "Python",
    .lexer_rule = LexerRule::Python,
    .keywords = {kPythonKeywords},
    .control_words = {},
    .function_words = {.fn = false, .func = false, .function = false, .def = true},
    .non_defining_leads = kScriptStatementWords,
    .assignment_defines = true,
    .attribute_aliases = true,
    .statements_end_without_semicolon = false,
    .prose_ends_with_line = true,
    .heads_close_brackets = true,
    .binders = kPythonBinders,
    .as_binds = true,
    .record_heads = kPythonRecordHeads,
    .indented_members = true,
    .add_imported_modules = addImports,
    .predeclared = {kPythonPredeclared},
    .receiver_words = kPythonReceivers,
    .owner_heads = kPythonRecordHeads,
    .indented_owners = true,
    .bare_names_bound = true,
    .methods_bare = false,
    .may_method_callers = MayMethodCallers::Dropped,
    .add_import_bindings = addImportBindings,
};

}  // namespace prask
