// Rust (`.rs`): `fn` names functions; `impl`, `trait`, `struct` and
// `union` blocks hold members a bare name cannot reach; `struct Name(T);`
// and `type Name` define types, `mod name {` a module that `name::f`
// reaches; a quote before a name is a lifetime (`'a`), a match arm's pattern
// (`Some(x) =>`) defines nothing, and `let` binds a local.
#include "impact/languages/profiles.h"

#include "impact/languages/made_types.h"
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

// The prelude's types, traits and variants, the primitive types and the
// standard macros (`println!`, `vec!`).
constexpr std::string_view kRustPredeclared[] = {
    "Box", "Err", "Ord", "Vec", "dbg", "f32", "f64", "i16", "i32", "i64", "str", "u16", "u32", "u64", "vec", "Copy",
    "Drop", "From", "Into", "None", "Send", "Some", "Sync", "bool", "char", "drop", "i128", "todo", "u128", "AsMut",
    "AsRef", "Clone", "FnMut", "Sized", "Unpin", "isize", "panic", "print", "usize", "write", "Extend", "FnOnce",
    "Option", "Result", "String", "assert", "eprint", "format", "Default", "ToOwned", "TryFrom", "TryInto",
    "matches", "println", "writeln", "Iterator", "ToString", "eprintln", "PartialEq", "assert_eq", "assert_ne",
    "PartialOrd", "unreachable", "FromIterator", "IntoIterator", "debug_assert", "unimplemented", "debug_assert_eq",
    "debug_assert_ne", "ExactSizeIterator", "DoubleEndedIterator"
};
static_assert(sortedByLengthAndBytes(kRustPredeclared));

constexpr std::string_view kRustRecordHeads[] = {"impl", "trait", "struct", "union"};

constexpr std::string_view kRustReceivers[] = {"Self", "self"};

// A folder named after a target's architecture holds that target's code
// (`core_arch/src/wasm32/`, `arch/x86_64/`).
constexpr std::string_view kRustPlatformFolders[] = {"%"};
constexpr std::string_view kRustPlatformNames[] = {
    "arm",   "mips",   "nvptx",  "riscv",   "s390x",     "wasm32",  "wasm64",  "x86_64", "aarch64",
    "mips64", "powerpc", "riscv64", "powerpc64", "arm_shared", "loongarch64", "x86"};
constexpr std::string_view kRustPlatformKin[] = {"x86_64 x86"};

// Type parameters: `fn get<T: Ord>(`, `impl<T> Queue<T> {`, `struct Pair<T, const N: usize>`.
constexpr std::string_view kTypeDeclaringWords[] = {"fn", "enum", "type", "trait", "union", "struct"};
static_assert(sortedByLengthAndBytes(kTypeDeclaringWords));
constexpr std::string_view kTypeListingWords[] = {"impl"};
constexpr std::string_view kTypeKindWords[] = {"const"};

// `let x = T::new(`, `let x: T =`: the local's type.
constexpr std::string_view kRustDeclaringWords[] = {"let"};
constexpr std::string_view kRustDeclarationModifiers[] = {"mut"};
constexpr MadeForms kRustMadeForms{.declaring_words = kRustDeclaringWords,
                                   .modifiers = kRustDeclarationModifiers,
                                   .annotations = true,
                                   .scoped_makers = true};
std::string_view rustMadeType(std::string_view body, size_t at, std::string_view name) {
    constexpr size_t kLocalReach = 4096;  // a local's line stands a few screens above its use at most
    return madeType(body, at, name, kRustMadeForms, kLocalReach);
}

}  // namespace

constexpr LanguageProfile kRustProfile{
    .name = "Rust",
    .lexer_rule = LexerRule::Lifetimes,
    .lifetimes = true,
    .keywords = {kRustKeywords},
    .control_words = kRustControlWords,
    .function_words = {.fn = true, .func = false, .function = false, .def = false},
    .non_defining_leads = kRustNonDefiningLeads,
    .bodiless_methods = true,
    .match_arms = true,
    .tuple_structs = true,
    .type_word_defines = true,
    .type_parameters = {.opener = '<',
                        .declaring_words = {kTypeDeclaringWords},
                        .listing_words = {kTypeListingWords},
                        .kind_words = {kTypeKindWords},
                        .bound_marks = ":"},
    .generic_names = true,
    .return_annotations = true,
    .inline_modules = true,
    .scoped_visibility = "pub",
    .bound_clause_word = "where",
    .pointer_type_words = true,
    .assignment_declares_local = false,
    .record_heads = kRustRecordHeads,
    .platform_folders = kRustPlatformFolders,
    .platform_names = kRustPlatformNames,
    .platform_kin = kRustPlatformKin,
    .predeclared = {kRustPredeclared},
    .receiver_words = kRustReceivers,
    .owner_heads = kRustRecordHeads,
    .free_functions_bare = true,
    .methods_bare = false,
    .may_method_callers = MayMethodCallers::Dropped,
    .declared_type = rustMadeType,
};

}  // namespace prask
