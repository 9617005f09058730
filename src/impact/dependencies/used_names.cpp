#include "impact/dependencies/used_names.h"

#include <algorithm>
#include <array>
#include <new>

#include "common/bytes.h"
#include "impact/dependencies/bound_names.h"
#include "impact/dependencies/command_locals.h"
#include "impact/dependencies/typed_locals.h"
#include "impact/lexer/keywords.h"
#include "impact/lexer/text_bytes.h"
#include "impact/units/type_parameters.h"

namespace prask {
namespace {

constexpr std::array<std::string_view, 4> kReceiverNames = {"me", "cls", "self", "this"};

// The standard libraries' scopes of C++ and Rust: what they qualify is
// defined outside the tree.
constexpr std::array<std::string_view, 3> kStandardScopes = {"std", "core", "alloc"};

bool isStandardScope(std::string_view scope) {
    return std::find(kStandardScopes.begin(), kStandardScopes.end(), scope) != kStandardScopes.end();
}

bool isIdentifierStart(uint8_t b) { return isAsciiAlpha(b) || b == '_'; }
bool isOpener(char c) { return c == '(' || c == '[' || c == '{'; }
bool isCloser(char c) { return c == ')' || c == ']' || c == '}'; }

size_t identifierEnd(std::string_view text, size_t start) {
    size_t end = start;
    while (end < text.size() && isWordByte(byteAt(text, end))) ++end;
    return end;
}

bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The line that carries the parameter list: the first that is not blank and
// does not start with an annotation or a decorator (`@Deprecated`,
// `@Override`, `@app.route("/")`).
std::string_view signatureLine(std::string_view masked) {
    size_t start = 0;
    while (start < masked.size()) {
        size_t end = masked.find('\n', start);
        if (end == std::string_view::npos) end = masked.size();
        const std::string_view line = masked.substr(start, end - start);
        if (!isBlankLine(line) && line[line.find_first_not_of(" \t\r")] != '@') return line;
        start = end + 1;
    }
    return {};
}

// A signature with no function keyword (`int f(char *s)`, `void f(String s)`)
// writes each parameter's type first and its name last.
bool namesAfterTypes(std::string_view signature) {
    constexpr std::array<std::string_view, 6> kFunctionWords = {"fn ", "func ", "fun ", "function ", "def ", "defp "};
    return std::none_of(kFunctionWords.begin(), kFunctionWords.end(),
                        [signature](std::string_view word) { return signature.find(word) != signature.npos; });
}

// Where the parameter list that follows `name` in the text opens.
size_t listAfterName(std::string_view text, std::string_view name) {
    for (size_t at = text.find(name); !name.empty() && at != std::string_view::npos; at = text.find(name, at + 1)) {
        if ((at > 0 && isWordByte(byteAt(text, at - 1))) || isWordByte(byteAt(text, at + name.size()))) continue;
        size_t open = at + name.size();
        while (open < text.size() && isBlank(byteAt(text, open))) ++open;
        if (open < text.size() && text[open] == '(') return open;
    }
    return std::string_view::npos;
}

// The signature from `line` on up to the first '(' when no '{', ';' or '='
// stands before it, to the end of that '(''s line; `line` when it holds a '('.
std::string_view signatureText(std::string_view masked, std::string_view line) {
    if (line.empty() || line.find('(') != std::string_view::npos) return line;
    const size_t start = static_cast<size_t>(line.data() - masked.data());
    const size_t open = masked.find_first_of("({;=", start);
    if (open == std::string_view::npos || masked[open] != '(') return line;
    const size_t end = std::min(masked.find('\n', open), masked.size());
    return masked.substr(start, end - start);
}

// The head from `from` up to its body's '{' (or a ';') outside brackets.
std::string_view headText(std::string_view masked, size_t from) {
    int depth = 0;
    for (size_t i = from; i < masked.size(); ++i) {
        const char c = masked[i];
        if (depth == 0 && (c == '{' || c == ';')) return masked.substr(from, i - from);
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
    }
    return masked.substr(from);
}

// Adds the names of the list whose '(' is at `open` in `masked`, one
// parameter at a time; a list that never closes adds those before its last ','.
template <typename AddParameter>
Error addList(std::string_view masked, size_t open, bool typed, AddParameter addParameter) {
    size_t start = open + 1;
    int depth = 1;
    int angles = 0;  // type arguments open in a typed list: `const Reloc<size, big_endian>* object`
    for (size_t i = start; i < masked.size(); ++i) {
        const char c = masked[i];
        if (isOpener(c)) {
            ++depth;
        } else if (isCloser(c) && --depth == 0) {
            return addParameter(masked.substr(start, i - start));
        } else if (typed && c == '<' && isWordByte(byteAt(masked, i - 1))) {
            ++angles;
        } else if (typed && c == '>' && angles > 0) {
            --angles;
        } else if (c == ',' && depth == 1 && angles == 0) {
            if (Error e = addParameter(masked.substr(start, i - start)); e != Error::None) return e;
            start = i + 1;
        }
    }
    return Error::None;
}

// The ')' that closes the '(' at `open`, or npos.
size_t closingBracket(std::string_view text, size_t open) {
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (isOpener(text[i])) ++depth;
        if (isCloser(text[i]) && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// Every list of the head before its body: a receiver, the parameters, the
// named results; a list of bare types binds nothing.
Error addHeadLists(std::string_view masked, std::string_view head, const LanguageProfile& language,
                   LocalNames& locals) {
    const size_t from = static_cast<size_t>(head.data() - masked.data());
    int depth = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '(' && depth == 0) {
            const size_t close = closingBracket(head, i);
            if (close == std::string_view::npos) break;
            if (bindsNames(head.substr(i + 1, close - i - 1), language)) {
                auto add = [&](std::string_view item) { return addDeclaredName(locals, item); };
                if (Error e = addList(masked, from + i, false, add); e != Error::None) return e;
            }
            i = close;
            continue;
        }
        if (isOpener(c)) ++depth;
        if (isCloser(c) && depth > 0) --depth;
    }
    return Error::None;
}

// A Ruby head's parameters without brackets: `def name a, b = 1, *rest`.
Error addBracketlessParameters(std::string_view line, LocalNames& locals) {
    std::string_view rest = trimBlanks(line);
    if (!rest.starts_with("def") || identifierEnd(rest, 0) != 3) return Error::None;
    rest = trimBlanks(rest.substr(3));
    // The name, perhaps after its receiver and with its mark: `self.name?`.
    size_t end = 0;
    while (end < rest.size() && (isWordByte(byteAt(rest, end)) || rest[end] == '.')) ++end;
    while (end < rest.size() && (rest[end] == '?' || rest[end] == '!' || rest[end] == '=')) ++end;
    rest = trimBlanks(rest.substr(end));
    if (rest.empty() || rest.starts_with('(')) return Error::None;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        const char c = i < rest.size() ? rest[i] : ',';
        if (isOpener(c)) ++depth;
        if (isCloser(c) && depth > 0) --depth;
        if (c != ',' || depth > 0) continue;
        if (Error e = addDeclaredName(locals, rest.substr(start, i - start)); e != Error::None) return e;
        start = i + 1;
    }
    return Error::None;
}

// The type parameters the head lists after the seed's name (`function
// isDefinition<State>(`): its own, no module's types.
Error addTypeParameters(std::string_view head, std::string_view symbol, const LanguageProfile& language,
                        LocalNames& locals) {
    const std::optional<size_t> name = findWholeWordAt(head, symbol);
    if (!name) return Error::None;
    const std::optional<size_t> open = typeParameterListAfter(head, *name, symbol.size(), language);
    if (!open) return Error::None;
    try {
        for (std::string_view type : typeParameterNames(head, *open, language)) locals.insert(type);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

Error addParameters(std::string_view masked, std::string_view symbol, const LanguageProfile& language,
                    LocalNames& locals) {
    const std::string_view signature = signatureLine(masked);
    if (language.bracketless_parameters) {
        if (Error e = addBracketlessParameters(signature, locals); e != Error::None) return e;
    }
    const std::string_view head =
        signature.empty() ? signature : headText(masked, static_cast<size_t>(signature.data() - masked.data()));
    if (Error e = addTypeParameters(head, symbol, language, locals); e != Error::None) return e;
    if (language.head_lists_bind) return addHeadLists(masked, head, language, locals);
    std::string_view line = signatureText(masked, signature);
    size_t open = line.find('(');
    if (open == std::string_view::npos) return Error::None;
    const bool typed = namesAfterTypes(line.substr(0, open));
    open += static_cast<size_t>(line.data() - masked.data());
    // Attributes and macros before a typed signature's name have lists of
    // their own (`__alloc_size(1, 2) void *f(size_t n)`, `__printf(3, 4)` on
    // the line above the name): its list follows its name.
    if (const size_t own = listAfterName(head, symbol); typed && own != std::string_view::npos) {
        open = own + static_cast<size_t>(head.data() - masked.data());
    }
    if (Error e = addTemplateParameters(line, locals); e != Error::None) return e;
    return addList(masked, open, typed,
                   [&](std::string_view parameter) { return addParameterName(parameter, typed, language, locals); });
}

// The first '=' at bracket depth 0 that is a plain assignment, not part of
// "==", "=>", "<=", ">=" or "!=".
std::optional<size_t> assignmentAt(std::string_view line) {
    int depth = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (isOpener(c)) {
            ++depth;
        } else if (isCloser(c)) {
            --depth;
        } else if (c == '=' && depth == 0) {
            if (i + 1 < line.size() && (line[i + 1] == '=' || line[i + 1] == '>')) continue;
            if (i > 0 && std::string_view("<=>!").find(line[i - 1]) != std::string_view::npos) continue;
            if (i == 0) return std::nullopt;
            return i;
        }
    }
    return std::nullopt;
}

// Names, blanks and commas, a name perhaps after a sigil (Ruby's
// `verbose, $VERBOSE = $VERBOSE, nil`, `@a, b = ...`).
bool isAssignmentTarget(std::string_view text) {
    bool named = false;
    for (char c : text) {
        if (isWordByte(static_cast<uint8_t>(c))) {
            named = true;
        } else if (c != ' ' && c != '\t' && c != ',' && c != '$' && c != '@') {
            return false;
        }
    }
    return named;
}

// The locals an assignment's targets make: its plain names, not a global's
// or an instance variable's after its sigil.
Error addAssignedNames(LocalNames& locals, std::string_view targets) {
    for (size_t i = 0; i < targets.size();) {
        if (!isIdentifierStart(byteAt(targets, i))) {
            ++i;
            continue;
        }
        const size_t end = identifierEnd(targets, i);
        if (i == 0 || (targets[i - 1] != '$' && targets[i - 1] != '@')) {
            if (Error e = addIdentifiers(locals, targets.substr(i, end - i)); e != Error::None) return e;
        }
        i = end;
    }
    return Error::None;
}

bool endsWithWord(std::string_view text, std::string_view word) {
    if (!text.ends_with(word)) return false;
    return text.size() == word.size() || !isWordByte(byteAt(text, text.size() - word.size() - 1));
}

// Closure captures between bars: |a, b| after ')' or after catch or else
// (Zig), where a closure stands (Rust's `(|x|`, `, |x|`, `= |x|`, `move |x|`)
// and a block opens (Ruby's `do |x|`, `{ |x|`).
Error addBarCaptures(std::string_view line, LocalNames& locals) {
    size_t open = line.find('|');
    while (open != std::string_view::npos) {
        const size_t close = line.find('|', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view before = trimBlanks(line.substr(0, open));
        const bool after_opener = !before.empty() && std::string_view("()=,{").find(before.back()) != before.npos;
        const bool counts = after_opener || endsWithWord(before, "catch") || endsWithWord(before, "else") ||
                            endsWithWord(before, "move") || endsWithWord(before, "do");
        if (counts) {
            if (Error e = addIdentifiers(locals, line.substr(open + 1, close - open - 1)); e != Error::None) return e;
        }
        open = line.find('|', close + 1);
    }
    return Error::None;
}

// Adds every identifier of the text that is no keyword of the language.
Error addNames(LocalNames& locals, std::string_view text, const LanguageProfile& language) {
    if (language.shared_keywords) return addIdentifiers(locals, text);
    try {
        for (size_t i = 0; i < text.size();) {
            if (!isIdentifierStart(byteAt(text, i))) {
                i += isWordByte(byteAt(text, i)) ? identifierEnd(text, i) - i : 1;
                continue;
            }
            const size_t end = identifierEnd(text, i);
            if (!language.keywords.contains(text.substr(i, end - i))) locals.insert(text.substr(i, end - i));
            i = end;
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

// The names a destructuring pattern binds, `{ count = 1, delay, reset: again,
// ...rest }` or `[a, b]`: a key before ':' binds nothing, nor does a default
// value after '='.
Error addPatternNames(LocalNames& locals, std::string_view pattern, const LanguageProfile& language) {
    const size_t close = closingBracket(pattern, 0);
    if (close != std::string_view::npos) pattern = pattern.substr(0, close + 1);
    int depth = 0;
    int value_depth = -1;  // the depth of the default value being passed over, or -1
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (isOpener(c)) ++depth;
        if (isCloser(c) && --depth < value_depth) value_depth = -1;
        if (c == ',' && depth == value_depth) value_depth = -1;
        if (c == '=' && value_depth < 0) value_depth = depth;
        if (!isIdentifierStart(byteAt(pattern, i))) {
            i += isWordByte(byteAt(pattern, i)) ? identifierEnd(pattern, i) - i : 1;
            continue;
        }
        const size_t end = identifierEnd(pattern, i);
        size_t next = end;
        while (next < pattern.size() && isWhitespace(byteAt(pattern, next))) ++next;
        const bool key = next < pattern.size() && pattern[next] == ':';
        if (value_depth < 0 && !key) {
            if (Error e = addNames(locals, pattern.substr(i, end - i), language); e != Error::None) return e;
        }
        i = end;
    }
    return Error::None;
}

// The names a `const`, `var` or `let` declares: a list of names (or a
// destructuring pattern's) up to ':', ';' or '=', not the type that Go writes
// after them (`var n, m int`, `var spans []*mspan`): after a name, only a
// ',' lists another.
Error addDeclaredList(LocalNames& locals, std::string_view rest, const LanguageProfile& language) {
    if (const std::string_view pattern = trimBlanks(rest); pattern.starts_with('{') || pattern.starts_with('[')) {
        return addPatternNames(locals, pattern, language);
    }
    rest = rest.substr(0, rest.find_first_of(":;="));
    bool listed = true;  // the next identifier follows a separator
    bool named = false;
    for (size_t i = 0; i < rest.size();) {
        const uint8_t b = byteAt(rest, i);
        if (isIdentifierStart(b)) {
            const size_t end = identifierEnd(rest, i);
            const std::string_view word = rest.substr(i, end - i);
            i = end;
            // A modifier (`let mut x`) lists the name after it.
            if (isDeclarationModifier(word)) continue;
            if (!listed) break;
            if (Error e = addNames(locals, word, language); e != Error::None) return e;
            listed = false;
            named = true;
            continue;
        }
        // A pattern opens before the first name (`const { a, b }`, `let (x, y)`); after one, a type's
        // brackets list nothing (`var spans []*mspan`).
        if (b == ',' || ((b == '{' || b == '[' || b == '(') && !named)) listed = true;
        ++i;
    }
    return Error::None;
}

// Whether the line opens a grouped declaration inside a body: `var (`, `const (`.
bool opensDeclarationGroup(std::string_view line) {
    const std::string_view text = trimBlanks(line);
    for (const std::string_view word : {"var", "const"}) {
        if (text.starts_with(word) && trimBlanks(text.substr(word.size())) == "(") return true;
    }
    return false;
}

// A destructuring declaration whose pattern opens at the line's end and
// closes lines below (`const {\n  flatOptions,\n  chalk,\n} = this.npm`):
// the names of the pattern, not its default values, are the body's.
Error addOpenPatternNames(std::string_view masked, size_t line_start, std::string_view line, LocalNames& locals) {
    const std::string_view text = trimBlanks(line);
    bool declares = false;
    for (const std::string_view word : {"const", "let", "var"}) {
        declares = declares || (text.starts_with(word) && (trimBlanks(text.substr(word.size())) == "{" ||
                                                           trimBlanks(text.substr(word.size())) == "["));
    }
    if (!declares) return Error::None;
    int depth = 0;
    bool in_default = false;
    for (size_t i = line_start + static_cast<size_t>(line.find_first_of("{[")); i < masked.size();) {
        const char c = masked[i];
        if (c == '{' || c == '[' || c == '(') {
            ++depth;
        } else if (c == '}' || c == ']' || c == ')') {
            if (--depth == 0) break;
        } else if (depth == 1 && c == ',') {
            in_default = false;
        } else if (depth == 1 && c == '=') {
            in_default = true;
        } else if (!in_default && isIdentifierStart(byteAt(masked, i))) {
            const size_t end = identifierEnd(masked, i);
            if (Error e = addIdentifiers(locals, masked.substr(i, end - i)); e != Error::None) return e;
            i = end;
            continue;
        }
        ++i;
    }
    return Error::None;
}

Error addLineLocals(std::string_view line, const LanguageProfile& language, LocalNames& locals) {
    Error e = Error::None;
    if (const size_t walrus = line.find(":="); walrus != std::string_view::npos) {
        e = addNames(locals, line.substr(0, walrus), language);
    } else if (language.type_before_name) {
        // `const` is a qualifier there, and `final Foo x = y;` no assignment of `Foo`.
        const Result<bool> declared = addTypedLocals(line, locals);
        if (!declared) return declared.error();
    } else if (auto rest = findWholeWord(line, "const").or_else([&] { return findWholeWord(line, "var"); })
                               .or_else([&] { return findWholeWord(line, "let"); })) {
        e = addDeclaredList(locals, *rest, language);
    } else if (auto at = assignmentAt(line);
               language.assignment_declares_local && at && isAssignmentTarget(line.substr(0, *at))) {
        e = addAssignedNames(locals, line.substr(0, *at));
    }
    if (e != Error::None) return e;
    if (e = addBoundNames(line, language, locals); e != Error::None) return e;
    if (auto after_for = findWholeWord(line, "for")) {
        if (auto after_in = findWholeWord(*after_for, "in")) {
            e = addNames(locals, after_for->substr(0, after_for->size() - after_in->size() - 2), language);
            if (e != Error::None) return e;
        }
    }
    if (auto after_as = findWholeWord(line, "as"); after_as && language.as_binds) {
        if (e = addDeclaredName(locals, *after_as); e != Error::None) return e;
    }
    return addBarCaptures(line, locals);
}

// The end of the run of identifiers separated only by whitespace that starts
// at `start`, when 3 or more of them are no keywords; else none.
template <typename IsKeyword>
std::optional<size_t> proseRunEnd(std::string_view text, size_t start, IsKeyword isKeyword, bool line_commands) {
    size_t words = 0;
    size_t end = start;
    size_t at = start;
    for (;;) {
        const size_t word_end = identifierEnd(text, at);
        if (!isKeyword(text.substr(at, word_end - at))) ++words;
        end = word_end;
        size_t next = word_end;
        while (next < text.size() && isWhitespace(byteAt(text, next)) && !(line_commands && text[next] == '\n')) {
            ++next;
        }
        if (next == word_end || next == text.size() || !isIdentifierStart(byteAt(text, next))) break;
        at = next;
    }
    if (words >= 3) return end;
    return std::nullopt;
}

// Whether a member access operator, "." or "->", ends right before `end`.
bool endsWithMemberAccess(std::string_view text, size_t end) {
    if (end >= 1 && text[end - 1] == '.') return true;
    return end >= 2 && text[end - 1] == '>' && text[end - 2] == '-';
}

// The qualifier of a member whose access operator starts at `op`: the word
// right before it; none when something else stands there or the word is
// itself a member (only the first member of a chain counts).
std::optional<std::string_view> memberQualifier(std::string_view text, size_t op) {
    if (op == 0 || !isWordByte(byteAt(text, op - 1))) return std::nullopt;
    size_t from = op;
    while (from > 0 && isWordByte(byteAt(text, from - 1))) --from;
    if (endsWithMemberAccess(text, from)) return std::nullopt;
    return text.substr(from, op - from);
}

// Whether the identifier at `start` is followed by what follows a type
// argument: `,`, `>`, `::`, `*`, `&` or `<`.
bool endsTypeArgument(std::string_view text, size_t start) {
    const size_t end = identifierEnd(text, start);
    return end < text.size() && std::string_view(",>:*&<").find(text[end]) != std::string_view::npos;
}

// Whether the name at [start, end) is the last argument of a macro whose
// last argument names a member (`list_for_each_entry(pos, head, list)`).
bool namesMacroMember(std::string_view text, size_t start, size_t end, const LanguageProfile& language) {
    if (language.member_argument_macros.empty()) return false;
    while (end < text.size() && isBlank(byteAt(text, end))) ++end;
    if (end == text.size() || text[end] != ')') return false;
    size_t at = start;
    while (at > 0 && isBlank(byteAt(text, at - 1))) --at;
    if (at == 0 || text[at - 1] != ',') return false;
    // Back to the '(' that opens the list, over the other arguments and their brackets.
    int depth = 0;
    while (at-- > 0) {
        const char c = text[at];
        if (c == ')' || c == ']') {
            ++depth;
        } else if ((c == '(' || c == '[') && depth-- == 0) {
            break;
        } else if (c == ';' || c == '{' || c == '}') {
            return false;
        }
    }
    if (at == std::string_view::npos || text[at] != '(') return false;
    size_t word_end = at;
    while (word_end > 0 && isBlank(byteAt(text, word_end - 1))) --word_end;
    size_t word = word_end;
    while (word > 0 && isWordByte(byteAt(text, word - 1))) --word;
    const std::string_view macro = text.substr(word, word_end - word);
    return !macro.empty() && std::ranges::any_of(language.member_argument_macros, [macro](std::string_view entry) {
        return entry.ends_with('*') ? macro.starts_with(entry.substr(0, entry.size() - 1)) : macro == entry;
    });
}

// Whether the name at [start, end) is the first argument of a macro that
// pastes it into another name (`SYSCALL_CANCEL (msgsnd, msqid)`).
bool pastedMacroArgument(std::string_view text, size_t start, size_t end, const LanguageProfile& language) {
    if (language.pasted_argument_macros.empty()) return false;
    while (end < text.size() && isBlank(byteAt(text, end))) ++end;
    if (end == text.size() || (text[end] != ',' && text[end] != ')')) return false;
    size_t open = start;
    while (open > 0 && isWhitespace(byteAt(text, open - 1))) --open;
    if (open == 0 || text[open - 1] != '(') return false;
    size_t word_end = open - 1;
    while (word_end > 0 && isBlank(byteAt(text, word_end - 1))) --word_end;
    size_t word = word_end;
    while (word > 0 && isWordByte(byteAt(text, word - 1))) --word;
    return std::ranges::find(language.pasted_argument_macros, text.substr(word, word_end - word)) !=
           language.pasted_argument_macros.end();
}

// The qualifier of the identifier at `start` (empty for none), or none when
// the identifier is to be skipped for what stands before it.
std::optional<std::string_view> qualifierOf(std::string_view text, size_t start) {
    if (start == 0) return std::string_view{};
    const uint8_t first = byteAt(text, start);
    switch (text[start - 1]) {
    case '@':
        return std::nullopt;
    case '<':
        // An element tag (`<div`) or a type argument (`Reloc<size, big_endian>`), not a
        // comparison's right side (`i<count()`, `a[i]<limit;`).
        if (isAsciiLower(first) && !(start >= 2 && (isWordByte(byteAt(text, start - 2)) || text[start - 2] == ')' ||
                                                    text[start - 2] == ']') &&
                                     !endsTypeArgument(text, start))) {
            return std::nullopt;
        }
        return std::string_view{};
    case '/':
        if (isAsciiLower(first) && start >= 2 && text[start - 2] == '<') return std::nullopt;
        return std::string_view{};
    case '.':
        return memberQualifier(text, start - 1);
    case '#':
        // JavaScript's private member `this.#name`; else a directive's word (`#define`).
        if (start >= 2 && text[start - 2] == '.') return memberQualifier(text, start - 2);
        return std::nullopt;
    case ':':
        // `std::move`, `core::mem::swap`: the standard library's, never a namesake in the tree. A scope
        // of the tree's own (`prask::runProcess`, `Parser::parse`) names its definition as a bare name
        // would; `::f` is global. PHP's `self::f()`, `static::f()` and `parent::f()` call a class's own
        // member, as `$this->f()` does: the scope is their qualifier.
        if (start >= 3 && text[start - 2] == ':' && (isWordByte(byteAt(text, start - 3)) || text[start - 3] == '>')) {
            const std::optional<std::string_view> scope = memberQualifier(text, start - 2);
            if (scope == "self" || scope == "static" || scope == "parent") return scope;
            if (scope && isStandardScope(*scope)) return std::nullopt;
        }
        return std::string_view{};
    case '>':
        if (start >= 2 && text[start - 2] == '-') return memberQualifier(text, start - 2);
        return std::string_view{};
    default:
        return std::string_view{};
    }
}

// Whether the line holding `at` is a preprocessor directive.
bool inDirective(std::string_view text, size_t at) {
    const size_t line = text.rfind('\n', at);
    const std::string_view start = trimBlanks(text.substr(line == std::string_view::npos ? 0 : line + 1));
    return start.starts_with('#');
}

// Whether `struct`, `union` or `enum` stands right before the word at `start`: a tag names a type.
bool followsTagWord(std::string_view text, size_t start) {
    size_t end = start;
    while (end > 0 && isBlank(byteAt(text, end - 1))) --end;
    size_t from = end;
    while (from > 0 && isWordByte(byteAt(text, from - 1))) --from;
    const std::string_view word = text.substr(from, end - from);
    return end < start && (word == "struct" || word == "union" || word == "enum");
}

// Whether the identifier at [start, end) is a literal's key: ':' follows it
// (no "::", no ":="), and the '{' or ',' before it stands in a literal's
// braces, not a call's list nor a `case`; the literal is no map, slice or
// array, whose keys are values (`map[string]int{k: 1}`, `[]string{kindA: "a"}`).
bool namesLiteralKey(std::string_view text, size_t start, size_t end) {
    while (end < text.size() && isBlank(byteAt(text, end))) ++end;
    if (end + 1 >= text.size() || text[end] != ':' || text[end + 1] == ':' || text[end + 1] == '=') return false;
    size_t at = start;
    while (at > 0 && isWhitespace(byteAt(text, at - 1))) --at;
    if (at == 0 || (text[at - 1] != '{' && text[at - 1] != ',')) return false;
    size_t open = at - 1;
    if (text[open] == ',') {
        int depth = 0;
        for (;;) {
            if (open == 0) return false;
            const char c = text[--open];
            if (isCloser(c)) ++depth;
            if (isOpener(c) && depth-- == 0) break;
        }
        if (text[open] != '{' || findWholeWord(text.substr(open, start - open), "case")) return false;
    }
    size_t head = open;
    while (head > 0 && isBlank(byteAt(text, head - 1))) --head;
    size_t type = head;
    while (type > 0 && (isWordByte(byteAt(text, type - 1)) || std::string_view(".*&[]").find(text[type - 1]) !=
                                                                   std::string_view::npos)) {
        --type;
    }
    const std::string_view written = text.substr(type, head - type);
    return !(written.starts_with('[') && written.find(']') != std::string_view::npos) &&
           written.find("map[") == std::string_view::npos;
}

// Whether the identifier at [start, end) declares a member of a type
// literal: `?:` follows it (`values?: unknown[]`), or ':' follows it and a
// ';' stands before it (`type: string; out: T`).
bool namesTypeMember(std::string_view text, size_t start, size_t end) {
    if (text.substr(end).starts_with("?:")) return true;
    while (end < text.size() && isBlank(byteAt(text, end))) ++end;
    if (end + 1 >= text.size() || text[end] != ':' || text[end + 1] == ':' || text[end + 1] == '=') return false;
    size_t at = start;
    while (at > 0 && isWhitespace(byteAt(text, at - 1))) --at;
    return at > 0 && text[at - 1] == ';';
}

// Whether the identifier at [start, end) heads a method of an object
// literal inside the body (`{ get() { ... }, set(v) { ... } }`): the
// literal's own member, no use.
bool namesLiteralMethod(std::string_view text, size_t start, size_t end) {
    size_t at = start;
    while (at > 0 && isWhitespace(byteAt(text, at - 1))) --at;
    if (at == 0 || (text[at - 1] != '{' && text[at - 1] != ',')) return false;
    while (end < text.size() && isBlank(byteAt(text, end))) ++end;
    if (end == text.size() || text[end] != '(') return false;
    const size_t close = closingBracket(text, end);
    if (close == std::string_view::npos) return false;
    size_t next = close + 1;
    while (next < text.size() && isWhitespace(byteAt(text, next))) ++next;
    return next < text.size() && text[next] == '{';
}

// The type before `::` that the name at `start` is a member of, where the
// language calls a type's members so (`Preg::isMatch(`); empty elsewhere, and
// for a keyword's scope (`self::`, `parent::`).
std::string_view typeScopeOf(std::string_view text, size_t start, const LanguageProfile& language) {
    if (!language.scoped_member_calls || start < 3 || text[start - 1] != ':' || text[start - 2] != ':') return {};
    const std::optional<std::string_view> scope = memberQualifier(text, start - 2);
    if (!scope || scope->empty() || language.keywords.contains(*scope) || isKeyword(*scope)) return {};
    return *scope;
}

bool isReceiverName(std::string_view word) {
    return std::find(kReceiverNames.begin(), kReceiverNames.end(), word) != kReceiverNames.end();
}

}  // namespace

void blankAttributes(std::span<char> masked, const LanguageProfile& language) {
    const std::string_view text(masked.data(), masked.size());
    for (const std::string_view word : language.attribute_words) {
        for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
            if ((at > 0 && isWordByte(byteAt(text, at - 1))) || isWordByte(byteAt(text, at + word.size()))) continue;
            size_t end = at + word.size();
            while (end < text.size() && isWhitespace(byteAt(text, end))) ++end;
            if (end < text.size() && text[end] == '(') {
                const size_t close = closingBracket(text, end);
                end = close == std::string_view::npos ? end : close + 1;
            }
            for (size_t i = at; i < end; ++i) {
                if (masked[i] != '\n') masked[i] = ' ';
            }
        }
    }
}

Error collectLocalNames(std::string_view masked, std::string_view symbol, const LanguageProfile& language,
                        LocalNames& locals) {
    if (Error e = addParameters(masked, symbol, language, locals); e != Error::None) return e;
    bool in_group = false;  // inside a grouped `var (` of the body: each item declares its first names
    size_t start = 0;
    while (start < masked.size()) {
        size_t end = masked.find('\n', start);
        if (end == std::string_view::npos) end = masked.size();
        const std::string_view line = masked.substr(start, end - start);
        if (in_group) in_group = !trimBlanks(line).starts_with(')');
        if (in_group) {
            if (Error e = addDeclaredList(locals, line, language); e != Error::None) return e;
        } else if (language.grouped_block_word && opensDeclarationGroup(line)) {
            in_group = true;
        }
        if (Error e = addLineLocals(line, language, locals); e != Error::None) return e;
        if (!language.type_before_name) {
            if (Error e = addOpenPatternNames(masked, start, line, locals); e != Error::None) return e;
        }
        if (Error e = addCommandDeclaredNames(line, language, locals); e != Error::None) {
            return e;
        }
        // A literal's method inside the body binds its parameters (`{ set(value) {`).
        if (language.keys_name_members) {
            size_t first = start;
            while (first < end && isBlank(byteAt(masked, first))) ++first;
            const size_t word_end = first < end ? identifierEnd(masked, first) : first;
            const std::string_view word = masked.substr(first, word_end - first);
            // `} else if (x) {` and `{ while (x) {` are no methods.
            const bool keyword = (language.shared_keywords && isKeyword(word)) || language.keywords.contains(word);
            if (first < end && isIdentifierStart(byteAt(masked, first)) && !keyword &&
                namesLiteralMethod(masked, first, word_end)) {
                const size_t open = masked.find('(', first);
                const size_t close = closingBracket(masked, open);
                std::string_view list = masked.substr(open + 1, close - open - 1);
                for (size_t comma = list.find(','); !list.empty(); comma = list.find(',')) {
                    if (Error e = addDeclaredName(locals, list.substr(0, comma)); e != Error::None) return e;
                    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
                }
            }
        }
        start = end + 1;
    }
    return Error::None;
}

Error collectUsedNames(std::string_view masked, std::string_view symbol, const LocalNames& locals,
                       std::pmr::vector<UsedName>& out, const LanguageProfile& language) {
    auto isKeywordHere = [&language](std::string_view word) {
        return (language.shared_keywords && isKeyword(word)) || language.keywords.contains(word);
    };
    try {
        size_t at = 0;
        while (at < masked.size() && out.size() < kMaxUsedNames) {
            if (isAsciiDigit(byteAt(masked, at))) {
                at = identifierEnd(masked, at);  // a number and its suffix (`1ULL`, `0x1f`, `2.5f`)
                continue;
            }
            if (!isIdentifierStart(byteAt(masked, at))) {
                ++at;
                continue;
            }
            // A shell command's words are its arguments, but its first is the command it runs.
            std::optional<size_t> run_end = proseRunEnd(masked, at, isKeywordHere, language.prose_ends_with_line);
            if (run_end && !(language.starts_command && language.starts_command(masked, at))) {
                at = *run_end;
                continue;
            }
            size_t end = identifierEnd(masked, at);
            std::string_view name = masked.substr(at, end - at);
            const size_t start = at;
            const std::string_view word = name;  // without a mark that goes on with it (Ruby's '?' or '!')
            if (language.continues_name && language.continues_name(masked, end)) {
                name = masked.substr(at, ++end - at);
            }
            at = run_end.value_or(end);
            if (end < masked.size() && masked[end] == '=' && (end + 1 == masked.size() || masked[end + 1] != '=')) {
                continue;
            }
            if (language.argument_labels && labelsArgument(masked, start, end)) continue;
            // A key of a literal of a type names its field (Go's `&Link{Text: s}`), as a member of a type
            // literal does (TypeScript's `{ type: string; values?: unknown[]; out: T }`) and a literal's
            // method (`{ get() { ... } }`).
            if (language.keys_name_members &&
                (namesLiteralKey(masked, start, end) || namesTypeMember(masked, start, end) ||
                 namesLiteralMethod(masked, start, end))) {
                continue;
            }
            // JavaScript's and PHP's `$count`, Ruby's global `$count`, are other names than `count`.
            if (start > 0 && masked[start - 1] == '$' && language.dollar_names_apart) continue;
            auto qualifier = qualifierOf(masked, start);
            if (!qualifier || word.size() < 3 || name == symbol || isKeywordHere(word)) continue;
            if (qualifier->empty() && (namesMacroMember(masked, start, end, language) ||
                                       pastedMacroArgument(masked, start, end, language))) {
                continue;
            }
            // `this.#name`
            if (start > 0 && masked[start - 1] == '#') name = masked.substr(start - 1, end - start + 1);
            if (name == "defined" && inDirective(masked, start)) continue;  // `#if defined(X)` tests a macro
            Reach reach = Reach::Bare;
            if (const std::string_view scope = typeScopeOf(masked, start, language); !scope.empty()) {
                qualifier = scope;
                reach = Reach::Scope;
            } else if (qualifier->empty()) {
                if (locals.contains(name)) continue;
            } else if (locals.contains(*qualifier) || isReceiverName(*qualifier)) {
                reach = Reach::Receiver;
            } else if (isKeywordHere(*qualifier)) {
                continue;
            } else {
                reach = Reach::Module;
            }
            const auto known = std::find_if(out.begin(), out.end(), [&](const UsedName& used) {
                return used.name == name && used.qualifier == *qualifier;
            });
            // `channel::<i32>(1)` is a call with type arguments, no path.
            const bool qualifies = masked.substr(end).starts_with("::") && end + 2 < masked.size() &&
                                   isIdentifierStart(byteAt(masked, end + 2));
            size_t next = end;
            while (next < masked.size() && (masked[next] == ' ' || masked[next] == '\t')) ++next;
            const bool called = next < masked.size() && masked[next] == '(';
            if (known != out.end()) {
                // A name that heads a path anywhere is a module or a type: `use tokio_test::task;` and then
                // `task::spawn(` name no field `task`.
                known->qualifies = known->qualifies || qualifies;
                known->calls = known->calls || called;
            } else {
                out.push_back({name, *qualifier, reach, called, called, qualifies, followsTagWord(masked, start)});
            }
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

}  // namespace prask
