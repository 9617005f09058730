// Python (`.py .pyx`): `def` blocks by indentation, an assignment defines
// anywhere (a local in a function), statements end with their lines, and
// members are the definitions indented under a `class` (a function's nested
// `def` is its own). Triple quotes open strings; `import x` and `import a.b
// as x` bind modules. The statement words here also lead no definition in
// Ruby, shell and Elixir.
#include "impact/languages/profiles.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

constexpr std::string_view kPythonKeywords[] = {
    "as", "if", "in", "is", "or", "and", "def", "del", "for", "not", "try", "None", "True", "elif", "else", "from",
    "pass", "with", "False", "async", "await", "break", "class", "raise", "while", "yield", "assert", "except",
    "global", "import", "lambda", "return", "finally", "continue", "nonlocal"
};
static_assert(sortedByLengthAndBytes(kPythonKeywords));

constexpr Binder kPythonBinders[] = {{BinderForm::Lambda, "lambda"}};

constexpr std::string_view kPythonRecordHeads[] = {"class"};

size_t wordEnd(std::string_view text, size_t start) {
    while (start < text.size() && isWordByte(byteAt(text, start))) ++start;
    return start;
}

std::string_view firstWord(std::string_view text) {
    text = trimBlanks(text);
    return text.substr(0, wordEnd(text, 0));
}

// `import a, b.c as d` binds a and d.
void addImports(std::string_view line, bool&, std::vector<std::string_view>& out) {
    if (!line.starts_with("import") || wordEnd(line, 0) != 6) return;
    std::string_view rest = line.substr(6);
    while (!rest.empty()) {
        const size_t comma = std::min(rest.find(','), rest.size());
        const std::string_view item = trimBlanks(rest.substr(0, comma));
        if (const std::optional<size_t> as = findWholeWordAt(item, "as")) {
            out.push_back(firstWord(item.substr(*as + 2)));
        } else {
            out.push_back(firstWord(item));
        }
        rest = comma == rest.size() ? std::string_view{} : rest.substr(comma + 1);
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
    .record_heads = kPythonRecordHeads,
    .indented_members = true,
    .add_imported_modules = addImports,
};

}  // namespace prask
