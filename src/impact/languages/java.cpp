// Java (`.java`): declarations put the type first (`T name;`, `String[]
// names`), a method without a body (`abstract`, `native`, an interface's)
// declares it, a lambda's parameters come before `->`, and a class reaches
// its own members bare.
#include "impact/languages/profiles.h"

namespace prask {

namespace {

constexpr std::string_view kJavaKeywords[] = {
    "do", "if", "for", "new", "try", "var", "byte", "case", "char", "else", "goto", "long", "this", "true", "break",
    "catch", "false", "float", "short", "super", "throw", "while", "assert", "double", "native", "record", "return",
    "sealed", "switch", "boolean", "default", "finally", "permits", "continue", "strictfp", "volatile", "transient",
    "instanceof", "non-sealed", "synchronized"
};
static_assert(sortedByLengthAndBytes(kJavaKeywords));

constexpr ControlWord kJavaControlWords[] = {
    {"finally", Follow::Nothing}, {"synchronized", Follow::Parenthesis}, {"static", Follow::Nothing}};

constexpr Binder kJavaBinders[] = {{BinderForm::Arrow, "->", true}};

}  // namespace

constexpr LanguageProfile kJavaProfile{
    .name = "Java",
    .keywords = {kJavaKeywords},
    .control_words = kJavaControlWords,
    .function_words = {.fn = false, .func = false, .function = false, .def = false},
    .type_before_name = true,
    .array_types = true,
    .bodiless_methods = true,
    .generic_names = true,
    .statements_end_without_semicolon = false,
    .assignment_declares_local = false,
    .binders = kJavaBinders,
};

}  // namespace prask
