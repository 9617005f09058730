// PHP (`.php`): `function` and `fn` name functions, `class`, `interface`,
// `trait` and `enum` head types (php_forms.h), whose members a bare name
// cannot reach; `$name` names a variable, a parameter too, whatever type
// stands before it. Here-documents are strings.
#include "impact/languages/profiles.h"

#include "common/bytes.h"
#include "impact/languages/php_forms.h"

namespace prask {

namespace {

constexpr std::string_view kPhpKeywords[] = {
    "do", "fn", "if", "for", "new", "try", "use", "case", "echo", "else", "list", "null", "self", "true", "array",
    "break", "catch", "class", "clone", "empty", "endif", "false", "final", "isset", "throw", "trait", "unset",
    "while", "elseif", "global", "parent", "public", "return", "static", "switch", "extends", "finally", "foreach",
    "include", "private", "require", "abstract", "continue", "endwhile", "function", "insteadof", "interface",
    "namespace", "protected", "endforeach", "implements", "instanceof", "include_once", "require_once"
};
static_assert(sortedByLengthAndBytes(kPhpKeywords));

constexpr ControlWord kPhpControlWords[] = {{"foreach", Follow::Parenthesis},
                                            {"match", Follow::Parenthesis},
                                            {"elseif", Follow::Anything},
                                            {"finally", Follow::Nothing},
                                            {"declare", Follow::Parenthesis}};

// Its "=>" also keys arrays: `fn ($x) =>` has a list of its own.
constexpr Binder kPhpBinders[] = {{BinderForm::NestedFunction, "fn"}, {BinderForm::NestedFunction, "function"}};

constexpr std::string_view kPhpRecordHeads[] = {"class", "trait", "interface", "enum"};

constexpr std::string_view kPhpPrivateWords[] = {"private"};

constexpr std::string_view kPhpReceivers[] = {"this", "self", "static"};

constexpr std::string_view kPhpParents[] = {"parent"};

// `use A\B\C;` binds C to A\B\C, `use A\B\C as D;` binds D (`use function`
// and `use const` alike); a trait's `use T;` inside a class binds T too.
void addImportBindings(std::string_view line, bool&, std::vector<ImportBinding>& out) {
    if (!line.starts_with("use ")) return;
    std::string_view rest = trimBlanks(line.substr(4));
    for (const std::string_view word : {"function ", "const "}) {
        if (rest.starts_with(word)) rest = trimBlanks(rest.substr(word.size()));
    }
    size_t end = 0;
    while (end < rest.size() && (isWordByte(byteAt(rest, end)) || rest[end] == '\\')) ++end;
    std::string_view path = rest.substr(0, end);
    while (path.starts_with('\\')) path.remove_prefix(1);
    if (path.empty() || (end < rest.size() && rest[end] == '{')) return;
    std::string_view name = path.substr(path.rfind('\\') + 1);
    const std::string_view after = trimBlanks(rest.substr(end));
    if (after.starts_with("as ")) {
        const std::string_view alias = trimBlanks(after.substr(3));
        size_t alias_end = 0;
        while (alias_end < alias.size() && isWordByte(byteAt(alias, alias_end))) ++alias_end;
        if (alias_end > 0) name = alias.substr(0, alias_end);
    }
    out.push_back({name, path, '\\'});
}

}  // namespace

constexpr LanguageProfile kPhpProfile{
    .name = "PHP",
    .lexer_rule = LexerRule::Php,
    .dollar_names_apart = true,
    .keywords = {kPhpKeywords},
    .control_words = kPhpControlWords,
    .function_words = {.fn = true, .func = false, .function = true, .def = false},
    .own_statement = ratePhpStatement,
    .statements_end_without_semicolon = false,
    .parameter_sigil = '$',
    .binders = kPhpBinders,
    .as_binds = true,
    .record_heads = kPhpRecordHeads,
    .scoped_member_calls = true,
    .private_words = kPhpPrivateWords,
    .receiver_words = kPhpReceivers,
    .parent_words = kPhpParents,
    .owner_heads = kPhpRecordHeads,
    .methods_bare = false,
    .may_method_callers = MayMethodCallers::Dropped,
    .add_import_bindings = addImportBindings,
};

}  // namespace prask
