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

// Where the parameter list that follows `name` on the line opens.
size_t listAfterName(std::string_view line, std::string_view name) {
    for (size_t at = line.find(name); !name.empty() && at != std::string_view::npos; at = line.find(name, at + 1)) {
        if (at > 0 && isWordByte(byteAt(line, at - 1))) continue;
        size_t open = at + name.size();
        while (open < line.size() && isBlank(byteAt(line, open))) ++open;
        if (open < line.size() && line[open] == '(') return open;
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

Error addParameters(std::string_view masked, std::string_view symbol, const LanguageProfile& language,
                    LocalNames& locals) {
    std::string_view line = signatureText(masked, signatureLine(masked));
    size_t open = line.find('(');
    if (open == std::string_view::npos) return Error::None;
    const bool typed = namesAfterTypes(line.substr(0, open));
    // Attributes before a typed signature's name have lists of their own
    // (`__alloc_size(1, 2) void *f(size_t n)`): its list follows its name.
    if (const size_t own = listAfterName(line, symbol); typed && own != std::string_view::npos) open = own;
    if (Error e = addTemplateParameters(line, locals); e != Error::None) return e;
    auto addParameter = [typed, &language](LocalNames& names, std::string_view parameter) {
        return addParameterName(parameter, typed, language, names);
    };
    size_t start = static_cast<size_t>(line.data() - masked.data()) + open + 1;
    int depth = 1;
    int angles = 0;  // type arguments open in a typed list: `const Reloc<size, big_endian>* object`
    for (size_t i = start; i < masked.size(); ++i) {
        const char c = masked[i];
        if (isOpener(c)) {
            ++depth;
        } else if (isCloser(c) && --depth == 0) {
            return addParameter(locals, masked.substr(start, i - start));
        } else if (typed && c == '<' && isWordByte(byteAt(masked, i - 1))) {
            ++angles;
        } else if (typed && c == '>' && angles > 0) {
            --angles;
        } else if (c == ',' && depth == 1 && angles == 0) {
            if (Error e = addParameter(locals, masked.substr(start, i - start)); e != Error::None) return e;
            start = i + 1;
        }
    }
    return Error::None;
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

// The names a `const`, `var` or `let` declares: a list of names (or a
// destructuring pattern's) up to ':', ';' or '=', not the type that Go writes
// after them (`var n, m int`).
Error addDeclaredList(LocalNames& locals, std::string_view rest) {
    rest = rest.substr(0, rest.find_first_of(":;="));
    bool listed = true;  // the next identifier follows a separator
    for (size_t i = 0; i < rest.size();) {
        const uint8_t b = byteAt(rest, i);
        if (isIdentifierStart(b)) {
            const size_t end = identifierEnd(rest, i);
            if (!listed) break;
            if (Error e = addIdentifiers(locals, rest.substr(i, end - i)); e != Error::None) return e;
            listed = false;
            i = end;
            continue;
        }
        if (!isWhitespace(b)) listed = true;
        ++i;
    }
    return Error::None;
}

Error addLineLocals(std::string_view line, const LanguageProfile& language, LocalNames& locals) {
    Error e = Error::None;
    if (const size_t walrus = line.find(":="); walrus != std::string_view::npos) {
        e = addIdentifiers(locals, line.substr(0, walrus));
    } else if (language.type_before_name) {
        // `const` is a qualifier there, and `final Foo x = y;` no assignment of `Foo`.
        const Result<bool> declared = addTypedLocals(line, locals);
        if (!declared) return declared.error();
    } else if (auto rest = findWholeWord(line, "const").or_else([&] { return findWholeWord(line, "var"); })
                               .or_else([&] { return findWholeWord(line, "let"); })) {
        e = addDeclaredList(locals, *rest);
    } else if (auto at = assignmentAt(line);
               language.assignment_declares_local && at && isAssignmentTarget(line.substr(0, *at))) {
        e = addAssignedNames(locals, line.substr(0, *at));
    }
    if (e != Error::None) return e;
    if (e = addBoundNames(line, language, locals); e != Error::None) return e;
    if (auto after_for = findWholeWord(line, "for")) {
        if (auto after_in = findWholeWord(*after_for, "in")) {
            e = addIdentifiers(locals, after_for->substr(0, after_for->size() - after_in->size() - 2));
            if (e != Error::None) return e;
        }
    }
    if (auto after_as = findWholeWord(line, "as")) {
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

bool isReceiverName(std::string_view word) {
    return std::find(kReceiverNames.begin(), kReceiverNames.end(), word) != kReceiverNames.end();
}

}  // namespace

Error collectLocalNames(std::string_view masked, std::string_view symbol, const LanguageProfile& language,
                        LocalNames& locals) {
    if (Error e = addParameters(masked, symbol, language, locals); e != Error::None) return e;
    size_t start = 0;
    while (start < masked.size()) {
        size_t end = masked.find('\n', start);
        if (end == std::string_view::npos) end = masked.size();
        if (Error e = addLineLocals(masked.substr(start, end - start), language, locals); e != Error::None) return e;
        if (Error e = addCommandDeclaredNames(masked.substr(start, end - start), language, locals); e != Error::None) {
            return e;
        }
        start = end + 1;
    }
    return Error::None;
}

Error collectUsedNames(std::string_view masked, std::string_view symbol, const LocalNames& locals,
                       std::pmr::vector<UsedName>& out, const LanguageProfile& language) {
    auto isKeywordHere = [&language](std::string_view word) {
        return isKeyword(word) || language.keywords.contains(word);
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
            // JavaScript's and PHP's `$count`, Ruby's global `$count`, are other names than `count`.
            if (start > 0 && masked[start - 1] == '$' && language.dollar_names_apart) continue;
            const auto qualifier = qualifierOf(masked, start);
            if (!qualifier || word.size() < 3 || name == symbol || isKeywordHere(word)) continue;
            if (masked[start - 1] == '#') name = masked.substr(start - 1, end - start + 1);  // `this.#name`
            if (name == "defined" && inDirective(masked, start)) continue;  // `#if defined(X)` tests a macro
            Reach reach = Reach::Bare;
            if (qualifier->empty()) {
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
            if (known != out.end()) {
                // A name that heads a path anywhere is a module or a type: `use tokio_test::task;` and then
                // `task::spawn(` name no field `task`.
                known->qualifies = known->qualifies || qualifies;
            } else {
                size_t next = end;
                while (next < masked.size() && (masked[next] == ' ' || masked[next] == '\t')) ++next;
                const bool called = next < masked.size() && masked[next] == '(';
                out.push_back({name, *qualifier, reach, called, qualifies, followsTagWord(masked, start)});
            }
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

}  // namespace prask
