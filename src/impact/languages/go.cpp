// Go (`.go`): `func` names functions and methods (`func (r *T) name(`), whose
// receiver makes them members; `type`, `const` and `var` define, alone or in
// a grouped block (`const (`), a declared name's type follows it (`var n
// int`), and composite literals (`T{...}`, `Key: &T{`) hold values. A
// backquoted string is raw. A file binds its imports' package names.
#include "impact/languages/profiles.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"
#include "impact/languages/import_words.h"
#include "impact/languages/go_builds.h"
#include "impact/languages/go_types.h"

namespace prask {

namespace {

constexpr std::string_view kGoKeywords[] = {
    "go", "if", "for", "map", "nil", "var", "case", "chan", "else", "func", "goto", "iota", "true", "type", "break",
    "const", "defer", "false", "range", "import", "return", "select", "struct", "switch", "default", "package",
    "continue", "interface", "fallthrough"
};
static_assert(sortedByLengthAndBytes(kGoKeywords));

// The predeclared types, the built-in functions and `any`; `nil`, `true`,
// `false` and `iota` are among the keywords above.
constexpr std::string_view kGoPredeclared[] = {
    "any", "cap", "int", "len", "max", "min", "new", "bool", "byte", "copy", "imag", "int8", "make", "real", "rune",
    "uint", "clear", "close", "error", "int16", "int32", "int64", "panic", "print", "uint8", "append", "delete",
    "string", "uint16", "uint32", "uint64", "complex", "float32", "float64", "println", "recover", "uintptr",
    "complex64", "comparable", "complex128"
};
static_assert(sortedByLengthAndBytes(kGoPredeclared));

constexpr Binder kGoBinders[] = {{BinderForm::NestedFunction, "func"}};

constexpr std::string_view kGoRecordHeads[] = {"struct", "interface"};

// An import spec (`"fmt"`, `f "fmt"`, `"example.com/mod/v2"`) binds its
// alias, else its path's last element that is no major version.
void addImportSpec(std::string_view spec, std::vector<std::string_view>& out) {
    const size_t open = spec.find('"');
    if (open == std::string_view::npos) return;
    if (const std::string_view alias = firstImportWord(spec.substr(0, open)); !alias.empty()) {
        if (alias != "_") out.push_back(alias);
        return;
    }
    const size_t close = spec.find('"', open + 1);
    if (close == std::string_view::npos) return;
    std::string_view path = spec.substr(open + 1, close - open - 1);
    std::string_view last = path.substr(path.rfind('/') + 1);
    const bool version = last.size() >= 2 && last[0] == 'v' && isAsciiDigit(byteAt(last, 1));
    if (version && path.rfind('/') != std::string_view::npos) {
        path = path.substr(0, path.rfind('/'));
        last = path.substr(path.rfind('/') + 1);
    }
    if (!last.empty() && importWordEnd(last, 0) == last.size()) out.push_back(last);
}

// The name an import spec binds and its path: its alias (`_` binds none,
// `.` the package's names themselves), else the path's last element that is
// no major version (`example.com/mod/v2` binds `mod`).
std::optional<ImportBinding> importSpec(std::string_view spec) {
    const size_t open = spec.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = spec.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view path = spec.substr(open + 1, close - open - 1);
    const std::string_view alias = trimBlanks(spec.substr(0, open));
    if (alias == "_") return std::nullopt;
    if (alias == ".") return ImportBinding{alias, path};
    if (!alias.empty()) {
        return importWordEnd(alias, 0) == alias.size() ? std::optional(ImportBinding{alias, path}) : std::nullopt;
    }
    std::string_view rest = path;
    std::string_view last = rest.substr(rest.rfind('/') + 1);
    if (last.size() >= 2 && last[0] == 'v' && isAsciiDigit(byteAt(last, 1)) &&
        rest.rfind('/') != std::string_view::npos) {
        rest = rest.substr(0, rest.rfind('/'));
        last = rest.substr(rest.rfind('/') + 1);
    }
    if (last.empty() || importWordEnd(last, 0) != last.size()) return std::nullopt;
    return ImportBinding{last, path};
}

// The specs of `import "fmt"` and of an `import (` block, one a line.
void addImportBindings(std::string_view line, bool& in_block, std::vector<ImportBinding>& out) {
    std::string_view spec;
    if (in_block) {
        in_block = !line.starts_with(')');
        if (!in_block) return;
        spec = line;
    } else if (line.starts_with("import") && importWordEnd(line, 0) == 6) {
        spec = trimBlanks(line.substr(6));
        in_block = spec.starts_with('(');
        if (in_block) spec = trimBlanks(spec.substr(1));
    } else {
        return;
    }
    if (std::optional<ImportBinding> binding = importSpec(spec)) out.push_back(*binding);
}

// `import "fmt"`, or the specs of an `import (` block, one a line.
void addImportedPackages(std::string_view line, bool& in_block, std::vector<std::string_view>& out) {
    if (in_block) {
        in_block = !line.starts_with(')');
        if (in_block) addImportSpec(line, out);
    } else if (startsWithImportWord(line, "import")) {
        const std::string_view rest = trimBlanks(line.substr(6));
        in_block = rest.starts_with('(');
        if (!in_block) addImportSpec(rest, out);
    }
}

// The word of the grouped `type (`, `const (` or `var (` block that the
// line at `line_start` stands in, as gofmt lays one out (its lines indented,
// its head and its ')' at the line's start); empty elsewhere.
std::string_view groupedBlockWord(std::string_view body, size_t line_start) {
    // Far enough for the long const blocks of generated tables, bounded so
    // that a hit costs no more than a walk over this many bytes.
    constexpr size_t kGroupLookBack = 256 * 1024;
    if (line_start >= body.size() || !isBlank(byteAt(body, line_start)) || line_start == 0) return {};
    const size_t floor = line_start > kGroupLookBack ? line_start - kGroupLookBack : 0;
    size_t end = line_start - 1;  // the line feed that ends the line above
    while (end > floor) {
        const size_t lf = body.rfind('\n', end - 1);
        const size_t start = lf == std::string_view::npos ? 0 : lf + 1;
        if (start < end && !isBlank(byteAt(body, start)) && body[start] != '\r') {
            std::string_view line = body.substr(start, end - start);
            while (!line.empty() && (isBlank(byteAt(line, line.size() - 1)) || line.back() == '\r')) line.remove_suffix(1);
            for (std::string_view word : {"type", "const", "var"}) {
                if (line.starts_with(word) && line.ends_with('(') &&
                    line.substr(word.size(), line.size() - word.size() - 1).find_first_not_of(" \t") ==
                        std::string_view::npos) {
                    return word;
                }
            }
            return {};
        }
        if (start == 0) break;
        end = start - 1;
    }
    return {};
}

// Whether a block with this head is a composite literal of a type that an
// item's key or an argument holds: `Value: &OmitFieldTest{`, `f(T{`, `a, T{`.
bool opensTypedLiteral(std::string_view head) {
    size_t end = head.size();
    while (end > 0 && isBlank(byteAt(head, end - 1))) --end;
    // The type: `pkg.T`, `*T`, `[]T`, `[4]T`.
    size_t start = end;
    while (start > 0 && (isWordByte(byteAt(head, start - 1)) || head[start - 1] == '.' || head[start - 1] == '*' ||
                         head[start - 1] == ']' || head[start - 1] == '[')) {
        --start;
    }
    if (start == end || start == 0) return false;
    size_t before = start;
    while (before > 0 && isBlank(byteAt(head, before - 1))) --before;
    if (before == 0) return false;
    const char c = head[before - 1];
    return c == '&' || c == ',' || c == '(' || c == ':';
}

// The module path a go.mod names on its `module` line.
std::string_view goModulePath(std::string_view body) {
    for (size_t start = 0; start < body.size();) {
        const size_t end = std::min(body.find('\n', start), body.size());
        const std::string_view line = trimBlanks(body.substr(start, end - start));
        start = end + 1;
        if (!line.starts_with("module") || importWordEnd(line, 0) != 6) continue;
        std::string_view path = trimBlanks(line.substr(6));
        if (const size_t comment = path.find("//"); comment != std::string_view::npos) {
            path = trimBlanks(path.substr(0, comment));
        }
        if (path.size() >= 2 && (path.front() == '"' || path.front() == '`') && path.back() == path.front()) {
            path = path.substr(1, path.size() - 2);
        }
        return path;
    }
    return {};
}

// Type parameters: `func Keys[K comparable, V any](`, `type List[T any] struct {`.
constexpr std::string_view kTypeDeclaringWords[] = {"func", "type"};
static_assert(sortedByLengthAndBytes(kTypeDeclaringWords));
constexpr std::string_view kReceiverWords[] = {"func"};

}  // namespace

constexpr LanguageProfile kGoProfile{
    .name = "Go",
    .lexer_rule = LexerRule::Go,
    .keywords = {kGoKeywords},
    .function_words = {.fn = false, .func = true, .function = false, .def = false},
    .bodiless_functions = true,
    .method_specs = true,
    .type_word_defines = true,
    .type_parameters = {.opener = '[',
                        .declaring_words = {kTypeDeclaringWords},
                        .constraints_follow_names = true,
                        .receiver_words = {kReceiverWords}},
    .composite_literals = true,
    .type_after_name = true,
    .keys_define_nothing = true,
    .grouped_block_word = groupedBlockWord,
    .opens_typed_literal = opensTypedLiteral,
    .held_function_values = false,
    .assignment_declares_local = false,
    .prose_ends_with_line = true,
    .binders = kGoBinders,
    .shared_keywords = false,
    .head_lists_bind = true,
    .bare_type_lists = true,
    .keys_name_members = true,
    .record_heads = kGoRecordHeads,
    .receiver_methods = true,
    .add_imported_modules = addImportedPackages,
    .predeclared = {kGoPredeclared},
    .module_file = "go.mod",
    .module_path = goModulePath,
    .package_is_folder = true,
    .strings_name_no_code = true,
    .owner_heads = kGoRecordHeads,
    .qualified_packages = true,
    .free_functions_bare = true,
    .methods_bare = false,
    .may_method_callers = MayMethodCallers::Dropped,
    .declared_type = goDeclaredType,
    .add_function_results = goFunctionResults,
    .build_platforms = goBuildPlatforms,
    .add_import_bindings = addImportBindings,
};

}  // namespace prask
