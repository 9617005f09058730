// PHP (`.php`): `function` and `fn` name functions, `class`, `interface`,
// `trait` and `enum` head types (php_forms.h), whose members a bare name
// cannot reach; `$name` names a variable, a parameter too, whatever type
// stands before it. Here-documents are strings.
#include "impact/languages/profiles.h"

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
};

}  // namespace prask
