// Java (`.java`): declarations put the type first (`T name;`, `String[]
// names`), a method without a body (`abstract`, `native`, an interface's)
// declares it, a lambda's parameters come before `->`, and a class reaches
// its own members bare.
#include "impact/languages/profiles.h"

#include "impact/languages/made_types.h"
#include "common/bytes.h"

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

constexpr std::string_view kJavaPrivateWords[] = {"private"};

constexpr std::string_view kJavaReceivers[] = {"this"};

constexpr std::string_view kJavaParents[] = {"super"};

constexpr std::string_view kJavaOwnerHeads[] = {"enum", "class", "record", "interface"};

std::string_view firstWord(std::string_view text) {
    text = trimBlanks(text);
    size_t end = 0;
    while (end < text.size() && (isWordByte(byteAt(text, end)) || text[end] == '.' || text[end] == '*')) ++end;
    return text.substr(0, end);
}

// `import a.b.C;` binds C to a.b.C; `import a.b.*;` binds `*`, every name, to the package a.b;
// `import static a.b.C.f;` binds f to a.b.C.
void addImportBindings(std::string_view line, bool&, std::vector<ImportBinding>& out) {
    if (!line.starts_with("import ")) return;
    std::string_view rest = trimBlanks(line.substr(7));
    const bool is_static = rest.starts_with("static ");
    if (is_static) rest = trimBlanks(rest.substr(7));
    std::string_view path = firstWord(rest);
    if (path.empty()) return;
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return;
    const std::string_view last = path.substr(dot + 1);
    if (last == "*") {
        out.push_back({last, path.substr(0, dot), '.'});
    } else {
        out.push_back({last, is_static ? path.substr(0, dot) : path, '.'});
    }
}

// Type parameters: `class Box<T>`, `static <T extends Comparable<T>> T max(`, `<T> T first(`.
constexpr std::string_view kTypeDeclaringWords[] = {"class", "record", "interface"};
static_assert(sortedByLengthAndBytes(kTypeDeclaringWords));
constexpr std::string_view kTypeListingWords[] = {"final",   "native",  "public",   "static",   "default",
                                                  "private", "abstract", "protected", "synchronized"};
static_assert(sortedByLengthAndBytes(kTypeListingWords));
constexpr std::string_view kTypeBoundWords[] = {"extends"};

// A record's head lists its components, no function's parameters: `record
// Point(int x, int y) {` heads a type whose block holds members.
constexpr std::string_view kJavaRecordHeads[] = {"record"};

// `var x = new T(`: the local's type is what made it.
constexpr std::string_view kJavaDeclaringWords[] = {"var"};
constexpr std::string_view kJavaDeclarationModifiers[] = {"final"};
constexpr MadeForms kJavaMadeForms{
    .declaring_words = kJavaDeclaringWords, .modifiers = kJavaDeclarationModifiers, .new_word = true};
std::string_view javaMadeType(std::string_view body, size_t at, std::string_view name) {
    constexpr size_t kLocalReach = 4096;  // a local's line stands a few screens above its use at most
    return madeType(body, at, name, kJavaMadeForms, kLocalReach);
}

}  // namespace

constexpr LanguageProfile kJavaProfile{
    .name = "Java",
    .keywords = {kJavaKeywords},
    .control_words = kJavaControlWords,
    .function_words = {.fn = false, .func = false, .function = false, .def = false},
    .type_before_name = true,
    .array_types = true,
    .bodiless_methods = true,
    .type_parameters = {.opener = '<',
                        .declaring_words = {kTypeDeclaringWords},
                        .listing_words = {kTypeListingWords},
                        .bound_words = {kTypeBoundWords},
                        .opens_statement = true},
    .generic_names = true,
    .statements_end_without_semicolon = false,
    .constructor_heads = kJavaRecordHeads,
    .assignment_declares_local = false,
    .binders = kJavaBinders,
    .private_words = kJavaPrivateWords,
    .receiver_words = kJavaReceivers,
    .parent_words = kJavaParents,
    .owner_heads = kJavaOwnerHeads,
    .folder_packages = true,
    .may_method_callers = MayMethodCallers::Dropped,
    .declared_type = javaMadeType,
    .add_import_bindings = addImportBindings,
};

}  // namespace prask
