// The languages read by the shared forms, each with its keywords: Kotlin
// (`.kt .kts`; with its functions on a receiver or with an expression for a
// body, kotlin_forms.h, its classes' constructors and properties in their
// heads, names in backticks, enum entries reached through their type),
// Swift (`.swift`; calls with a trailing closure, swift_forms.h; `deinit`,
// argument labels, names in backticks, the standard library's names, a
// protocol's requirements without bodies and extensions after the types
// they extend), Zig (`.zig`); and every other file (`.proto`, `.sql`, no
// ending), which has none. The shared forms are those of a brace language:
// every function word (`fn`, `func`, `function`, `def`), the brace
// languages' control words, statements that may end at a line's end, an
// assignment in a body that makes a local.
#include "impact/languages/kotlin_forms.h"
#include "impact/languages/profiles.h"
#include "impact/languages/swift_forms.h"

namespace prask {

namespace {

constexpr std::string_view kKotlinKeywords[] = {
    "as", "do", "if", "in", "is", "for", "fun", "try", "val", "var", "data", "else", "init", "null", "open", "this",
    "true", "when", "break", "catch", "class", "false", "super", "throw", "while", "object", "return", "sealed",
    "finally", "suspend", "continue", "internal", "lateinit", "override", "companion", "interface", "typealias"
};
static_assert(sortedByLengthAndBytes(kKotlinKeywords));

constexpr std::string_view kSwiftKeywords[] = {
    "as", "if", "in", "is", "any", "for", "let", "nil", "try", "var", "Self", "case", "else", "enum", "func", "init",
    "lazy", "open", "self", "some", "true", "weak", "break", "catch", "class", "defer", "false", "guard", "inout",
    "super", "where", "while", "deinit", "import", "public", "repeat", "return", "static", "struct", "switch",
    "throws", "default", "private", "unowned", "continue", "internal", "mutating", "operator", "override", "protocol",
    "rethrows", "extension", "subscript", "typealias", "fallthrough", "fileprivate", "associatedtype"
};
static_assert(sortedByLengthAndBytes(kSwiftKeywords));

// The names Swift's standard library gives every file (`fatalError`,
// `print`, `String`): a namesake elsewhere (a type's `static func
// fatalError(`) is none of a body's.
constexpr std::string_view kSwiftPredeclared[] = {
    "Any", "Int", "Set", "abs", "max", "min", "zip", "Bool", "Int8", "UInt", "Void", "dump", "swap", "type", "Array",
    "Error", "Float", "Int16", "Int32", "Int64", "Never", "Range", "UInt8", "print", "Double", "Result", "String",
    "UInt16", "UInt32", "UInt64", "assert", "stride", "Codable", "Hashable", "Optional", "Sendable", "Sequence",
    "AnyObject", "Character", "Decodable", "Encodable", "Equatable", "Substring", "Collection", "Comparable",
    "Dictionary", "debugPrint", "fatalError", "AnyHashable", "ClosedRange", "numericCast", "Identifiable",
    "precondition", "repeatElement", "unsafeBitCast", "withUnsafeBytes", "assertionFailure", "withUnsafePointer",
    "preconditionFailure", "withExtendedLifetime", "CustomStringConvertible", "withUnsafeMutablePointer"
};
static_assert(sortedByLengthAndBytes(kSwiftPredeclared));

constexpr std::string_view kZigKeywords[] = {
    "fn", "if", "for", "pub", "try", "var", "bool", "else", "enum", "null", "test", "true", "void", "break", "catch",
    "const", "defer", "error", "false", "union", "while", "inline", "orelse", "return", "struct", "switch", "anytype",
    "anyerror", "comptime", "continue", "errdefer", "noreturn", "undefined", "unreachable", "usingnamespace"
};
static_assert(sortedByLengthAndBytes(kZigKeywords));

}  // namespace

constexpr ControlWord kBraceControlWords[13] = {
    {"finally", Follow::Nothing},       {"match", Follow::Anything},         {"defer", Follow::Anything},
    {"select", Follow::Nothing},        {"go", Follow::Anything},            {"synchronized", Follow::Parenthesis},
    {"with", Follow::Parenthesis},      {"loop", Follow::Nothing},           {"unsafe", Follow::Nothing},
    {"foreach", Follow::Parenthesis},   {"lock", Follow::Parenthesis},       {"using", Follow::Parenthesis},
    {"when", Follow::Anything},
};

bool headsDefOrClass(std::string_view line) {
    return line.starts_with("def ") || line.starts_with("class ") || line.starts_with("async def ");
}

constexpr std::string_view kKotlinTypeHeads[] = {"class", "object", "interface"};
constexpr std::string_view kKotlinHeadWords[] = {"fun", "constructor", "get", "set"};
constexpr std::string_view kSwiftHeadWords[] = {"func", "init", "subscript", "get", "set"};
constexpr std::string_view kSwiftBodiedWords[] = {"deinit"};
constexpr std::string_view kSwiftExtensionWords[] = {"extension"};

constexpr LanguageProfile kKotlinProfile{.name = "Kotlin",
                                         .lexer_rule = LexerRule::Dollar,
                                         .keywords = {kKotlinKeywords},
                                         .own_statement = rateKotlinStatement,
                                         .constructor_heads = kKotlinTypeHeads,
                                         .head_words = kKotlinHeadWords,
                                         .bodiless_heads_declare = true,
                                         .expression_body_word = "fun",
                                         .backtick_names = true,
                                         .qualified_enum_entries = true};
constexpr LanguageProfile kSwiftProfile{.name = "Swift",
                                        .lexer_rule = LexerRule::Hash,
                                        .keywords = {kSwiftKeywords},
                                        .generic_names = true,
                                        .own_statement = rateSwiftStatement,
                                        .head_words = kSwiftHeadWords,
                                        .bodiless_heads_declare = true,
                                        .extension_words = kSwiftExtensionWords,
                                        .bodied_words = kSwiftBodiedWords,
                                        .backtick_names = true,
                                        .argument_labels = true,
                                        .qualified_enum_entries = true,
                                        .predeclared = {kSwiftPredeclared}};
constexpr LanguageProfile kZigProfile{.name = "Zig", .keywords = {kZigKeywords}};
constexpr LanguageProfile kDefaultProfile{.name = "any other language"};

}  // namespace prask
