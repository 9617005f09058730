// Rust (`.rs`): `fn` names functions; `impl`, `trait`, `struct` and
// `union` blocks hold members a bare name cannot reach; `struct Name(T);`
// and `type Name` define types, `mod name {` a module that `name::f`
// reaches; a quote before a name is a lifetime (`'a`), a match arm's pattern
// (`Some(x) =>`) defines nothing, and `let` binds a local.
#include "impact/languages/profiles.h"

namespace prask {

namespace {

constexpr std::string_view kRustKeywords[] = {
    "as", "fn", "if", "in", "dyn", "for", "let", "mod", "mut", "pub", "ref", "use", "Self", "else", "enum", "impl",
    "loop", "move", "self", "true", "type", "async", "await", "break", "const", "crate", "false", "match", "super",
    "trait", "where", "while", "extern", "return", "static", "struct", "unsafe", "continue"
};
static_assert(sortedByLengthAndBytes(kRustKeywords));

constexpr ControlWord kRustControlWords[] = {
    {"match", Follow::Anything}, {"loop", Follow::Nothing}, {"unsafe", Follow::Nothing}, {"async", Follow::Nothing}};

// `let` binds only inside a block or a macro's body: a local.
constexpr std::string_view kRustNonDefiningLeads[] = {"let"};

constexpr std::string_view kRustRecordHeads[] = {"impl", "trait", "struct", "union"};

}  // namespace

constexpr LanguageProfile kRustProfile{
    .name = "Rust",
    .lexer_rule = LexerRule::Lifetimes,
    .lifetimes = true,
    .keywords = {kRustKeywords},
    .control_words = kRustControlWords,
    .function_words = {.fn = true, .func = false, .function = false, .def = false},
    .non_defining_leads = kRustNonDefiningLeads,
    .match_arms = true,
    .tuple_structs = true,
    .type_word_defines = true,
    .generic_names = true,
    .return_annotations = true,
    .inline_modules = true,
    .scoped_visibility = "pub",
    .assignment_declares_local = false,
    .record_heads = kRustRecordHeads,
};

}  // namespace prask
