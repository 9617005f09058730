// JavaScript and TypeScript (`.js .jsx .ts .tsx`): `function` names
// functions, arrows and function values make them of names and keys, and
// many definitions are expressions (`X.prototype.f = function (`, `exports.f
// =`, `let x`, `= class Name {`); `#name` is a private member, '$' a name's
// byte, a '/' where no operand ends opens a regular expression. TypeScript
// adds `type Name`, type parameters after a name and type predicates
// (`value is T`). `require` and `import` bind modules; a class's and an
// interface's members are out of a bare name's reach.
#include "impact/languages/profiles.h"

#include "impact/languages/javascript_modules.h"

namespace prask {

namespace {

constexpr std::string_view kJavaScriptKeywords[] = {
    "as", "do", "if", "in", "is", "of", "any", "for", "let", "new", "try", "var", "case", "else", "enum", "null",
    "this", "true", "type", "void", "with", "async", "await", "break", "catch", "class", "const", "false", "infer",
    "keyof", "never", "super", "throw", "while", "yield", "bigint", "delete", "export", "import", "module", "number",
    "public", "return", "static", "string", "switch", "symbol", "typeof", "boolean", "declare", "default", "extends",
    "finally", "private", "unknown", "abstract", "continue", "debugger", "function", "readonly", "interface",
    "namespace", "protected", "undefined", "implements", "instanceof"
};
static_assert(sortedByLengthAndBytes(kJavaScriptKeywords));

constexpr ControlWord kJavaScriptControlWords[] = {{"finally", Follow::Nothing}, {"with", Follow::Parenthesis}};

constexpr Binder kJavaScriptBinders[] = {{BinderForm::Arrow, "=>"}, {BinderForm::NestedFunction, "function"}};

constexpr std::string_view kJavaScriptRecordHeads[] = {"class", "interface"};

// The calls whose value is a module, after the '=' of `const X = require('x')`.
constexpr std::string_view kModuleCalls[] = {"require(", "import(", "await import("};

}  // namespace

constexpr LanguageProfile kJavaScriptProfile{
    .name = "JavaScript and TypeScript",
    .lexer_rule = LexerRule::Private,
    .private_names = true,
    .dollar_word_byte = true,
    .dollar_names_apart = true,
    .keywords = {kJavaScriptKeywords},
    .control_words = kJavaScriptControlWords,
    .function_words = {.fn = false, .func = false, .function = true, .def = false},
    .type_word_defines = true,
    .expression_definitions = true,
    .function_values = true,
    .type_parameter_heads = true,
    .return_annotations = true,
    .type_predicates = true,
    .module_calls = kModuleCalls,
    .passed_literal_callbacks = true,
    .bar_closures = false,
    .capture_lambdas = false,
    .overload_signatures = true,
    .braceless_arrows = true,
    .assignment_declares_local = false,
    .binders = kJavaScriptBinders,
    .record_heads = kJavaScriptRecordHeads,
    .add_imported_modules = addRequiredModules,
    .destructured_require = destructuredRequire,
    .typed_method_declarations = true,
};

}  // namespace prask
