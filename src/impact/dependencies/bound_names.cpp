#include "impact/dependencies/bound_names.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// Words a parameter may carry before its name: TypeScript's parameter
// properties (`constructor(private readonly source: T)`).
constexpr std::array<std::string_view, 5> kVisibilityWords = {"public", "private", "protected", "readonly",
                                                              "override"};

bool isIdentifierStart(uint8_t b) { return isAsciiAlpha(b) || b == '_'; }
bool isOpener(char c) { return c == '(' || c == '[' || c == '{' || c == '<'; }
bool isCloser(char c) { return c == ')' || c == ']' || c == '}' || c == '>'; }

size_t identifierEnd(std::string_view text, size_t start) {
    while (start < text.size() && isWordByte(byteAt(text, start))) ++start;
    return start;
}

Error insert(LocalNames& locals, std::string_view name) {
    if (name.empty()) return Error::None;
    try {
        locals.insert(name);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

// Whether the text holds a ':' that is no part of "::": a type annotation.
bool holdsAnnotation(std::string_view text) {
    for (size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', at + 2)) {
        if (at + 1 == text.size() || text[at + 1] != ':') return true;
    }
    return false;
}

// The name of a parameter written type first: the last identifier outside
// brackets, before any default value.
std::string_view lastName(std::string_view parameter) {
    std::string_view last;
    int depth = 0;
    for (size_t i = 0; i < parameter.size() && parameter[i] != '=';) {
        const char c = parameter[i];
        if (isOpener(c)) ++depth;
        if (isCloser(c)) --depth;
        if (depth == 0 && isIdentifierStart(byteAt(parameter, i))) {
            const size_t end = identifierEnd(parameter, i);
            last = parameter.substr(i, end - i);
            i = end;
            continue;
        }
        ++i;
    }
    return last;
}

std::string_view withoutVisibility(std::string_view parameter) {
    for (;;) {
        parameter = trimBlanks(parameter);
        const std::string_view word = parameter.substr(0, identifierEnd(parameter, 0));
        if (word.empty() || std::ranges::find(kVisibilityWords, word) == kVisibilityWords.end()) return parameter;
        parameter.remove_prefix(word.size());
    }
}

// Calls `add` with each item of the list whose opening bracket is at `open`,
// split at the commas outside inner brackets; returns the offset of the
// closing bracket, or none when the line ends first.
template <typename Add>
std::optional<size_t> forEachItem(std::string_view text, size_t open, Add add, Error& error) {
    int depth = 0;
    size_t start = open + 1;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (isOpener(c)) {
            ++depth;
        } else if (isCloser(c) && --depth == 0) {
            if (error == Error::None) error = add(text.substr(start, i - start));
            return i;
        } else if (c == ',' && depth == 1 && error == Error::None) {
            error = add(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return std::nullopt;
}

// The ')' that closes the '(' at `open`, on the same line.
std::optional<size_t> closingParenthesisAfter(std::string_view line, size_t open) {
    int depth = 0;
    for (size_t i = open; i < line.size(); ++i) {
        if (line[i] == '(') ++depth;
        if (line[i] == ')' && --depth == 0) return i;
    }
    return std::nullopt;
}

// The '(' that the ')' at `close` closes, on the same line.
std::optional<size_t> openingParenthesis(std::string_view line, size_t close) {
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
        if (line[i] == ')') ++depth;
        if (line[i] == '(' && --depth == 0) return i;
    }
    return std::nullopt;
}

// The parameters before an arrow (`(a, b) =>`, `value =>`, Java's `(a, b) ->`, `x ->`).
Error addArrowParameters(std::string_view line, std::string_view arrow, bool typed, const LanguageProfile& language,
                         LocalNames& locals) {
    Error error = Error::None;
    for (size_t at = line.find(arrow); at != std::string_view::npos && error == Error::None;
         at = line.find(arrow, at + arrow.size())) {
        size_t end = at;
        while (end > 0 && isBlank(byteAt(line, end - 1))) --end;
        if (end == 0) continue;
        if (line[end - 1] == ')') {
            const auto open = openingParenthesis(line, end - 1);
            if (!open) continue;
            forEachItem(
                line, *open,
                [&](std::string_view item) { return addParameterName(item, typed, language, locals); }, error);
            continue;
        }
        size_t start = end;
        while (start > 0 && isWordByte(byteAt(line, start - 1))) --start;
        if (start < end && isIdentifierStart(byteAt(line, start))) {
            error = insert(locals, line.substr(start, end - start));
        }
    }
    return error;
}

// The names and parameters of functions the line opens inside the body:
// `function (a, b) {`, `function named(value) {`, Go's `func(x int) {`.
Error addNestedFunctionParameters(std::string_view line, std::string_view word, LocalNames& locals,
                                  const LanguageProfile& language) {
    Error error = Error::None;
    for (std::optional<std::string_view> rest = findWholeWord(line, word); rest && error == Error::None;
         rest = findWholeWord(*rest, word)) {
        size_t open = 0;
        while (open < rest->size() && (isBlank(byteAt(*rest, open)) || isWordByte(byteAt(*rest, open)))) ++open;
        if (open == rest->size() || (*rest)[open] != '(') continue;
        // A named function expression's name is its own (`xs.map(function each(x) {`).
        if (error = addDeclaredName(locals, rest->substr(0, open)); error != Error::None) return error;
        const std::optional<size_t> close = closingParenthesisAfter(*rest, open);
        if (close && !bindsNames(rest->substr(open + 1, *close - open - 1), language)) continue;
        forEachItem(
            *rest, open, [&](std::string_view item) { return addParameterName(item, false, language, locals); },
            error);
    }
    return error;
}

// The names before the ':' of a lambda: Python's `lambda a, b:`.
Error addLambdaNames(std::string_view line, std::string_view word, LocalNames& locals) {
    Error error = Error::None;
    for (std::optional<std::string_view> rest = findWholeWord(line, word); rest && error == Error::None;
         rest = findWholeWord(*rest, word)) {
        const size_t colon = rest->find(':');
        if (colon != std::string_view::npos) error = addIdentifiers(locals, rest->substr(0, colon));
    }
    return error;
}

// C++'s lambdas: `[&](const Entry& entry) {`.
Error addCaptureLambdaParameters(std::string_view line, const LanguageProfile& language, LocalNames& locals) {
    Error error = Error::None;
    for (size_t at = line.find("]("); at != std::string_view::npos && error == Error::None;
         at = line.find("](", at + 2)) {
        forEachItem(
            line, at + 1, [&](std::string_view item) { return addParameterName(item, true, language, locals); },
            error);
    }
    return error;
}

// `catch (IOException e)`, `catch (err)`, `catch (e: unknown)`, `catch (Exception $e)`.
Error addCaughtName(std::string_view line, const LanguageProfile& language, LocalNames& locals) {
    const auto rest = findWholeWord(line, "catch");
    if (!rest) return Error::None;
    const std::string_view after = trimBlanks(*rest);
    if (!after.starts_with('(')) return Error::None;
    const size_t close = after.find(')');
    if (close == std::string_view::npos) return Error::None;
    return addParameterName(after.substr(1, close - 1), true, language, locals);
}

// `#define NAME(a, b) ...` in a body binds its parameters there; NAME is a
// name the body defines for itself, its row the `#define` line.
Error addMacroNames(std::string_view line, LocalNames& locals) {
    std::string_view text = trimBlanks(line);
    if (!text.starts_with('#')) return Error::None;
    text = trimBlanks(text.substr(1));
    if (!text.starts_with("define") || identifierEnd(text, 0) != 6) return Error::None;
    text = trimBlanks(text.substr(6));
    const size_t end = identifierEnd(text, 0);
    if (end == 0) return Error::None;
    if (end == text.size() || text[end] != '(') return Error::None;
    const size_t close = text.find(')', end);
    if (close == std::string_view::npos) return Error::None;
    return addIdentifiers(locals, text.substr(end + 1, close - end - 1));
}

// `goto out;` names a label of the body.
Error addLabel(std::string_view line, LocalNames& locals) {
    const auto rest = findWholeWord(line, "goto");
    if (!rest) return Error::None;
    const std::string_view label = trimBlanks(*rest);
    return insert(locals, label.substr(0, isIdentifierStart(byteAt(label, 0)) ? identifierEnd(label, 0) : 0));
}

// Whether the item's first word, outside brackets, is a name with more
// after it: `n int`, `f func(int) bool`, not `*T`, `pkg.T`, `chan int`.
bool namesBeforeType(std::string_view item, const LanguageProfile& language) {
    item = trimBlanks(item);
    const size_t end = identifierEnd(item, 0);
    if (end == 0 || !isIdentifierStart(byteAt(item, 0)) || language.keywords.contains(item.substr(0, end))) {
        return false;
    }
    return end < item.size() && isBlank(byteAt(item, end)) && !trimBlanks(item.substr(end)).empty();
}

}  // namespace

bool bindsNames(std::string_view items, const LanguageProfile& language) {
    if (!language.bare_type_lists) return true;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= items.size(); ++i) {
        const char c = i < items.size() ? items[i] : ',';
        if (isOpener(c)) ++depth;
        if (isCloser(c) && depth > 0) --depth;
        if (c != ',' || depth > 0) continue;
        if (namesBeforeType(items.substr(start, i - start), language)) return true;
        start = i + 1;
    }
    return false;
}

Error addParameterName(std::string_view parameter, bool typed, const LanguageProfile& language, LocalNames& locals) {
    const std::string_view pattern = withoutVisibility(parameter);
    // `{ steps, root }` and `[a, b]` destructure: every name in them is a parameter.
    if (pattern.starts_with('{') || pattern.starts_with('[')) return addIdentifiers(locals, pattern);
    // PHP names its parameter by '$' whatever type stands before it (`?bool $plugins = null`).
    if (const size_t sigil = language.parameter_sigil == 0 ? pattern.npos : pattern.find(language.parameter_sigil);
        sigil != pattern.npos) {
        return addDeclaredName(locals, pattern.substr(sigil + 1));
    }
    // A label may stand before the name (Swift's `for name: T`, `_ name: T`): both are the head's own.
    if (language.argument_labels && holdsAnnotation(pattern)) {
        return addIdentifiers(locals, pattern.substr(0, pattern.find(':')));
    }
    // Parameters with a type annotation are written name first (`a: int`).
    if (!typed || holdsAnnotation(pattern)) return addDeclaredName(locals, pattern);
    // A macro in the list stands for more parameters, each an item of its own list
    // (`void *addr ___ARCH_SI_IA64(int imm, unsigned int flags)`): the parameter's name stands before it.
    for (size_t open = pattern.find('('); open != std::string_view::npos; open = pattern.find('(', open + 1)) {
        size_t word = open;
        while (word > 0 && (isAsciiUpper(byteAt(pattern, word - 1)) || isAsciiDigit(byteAt(pattern, word - 1)) ||
                            pattern[word - 1] == '_')) {
            --word;
        }
        if (word == open || !isIdentifierStart(byteAt(pattern, word)) ||
            (word > 0 && isWordByte(byteAt(pattern, word - 1)))) {
            continue;
        }
        Error error = Error::None;
        forEachItem(
            pattern, open, [&](std::string_view item) { return insert(locals, lastName(item)); }, error);
        if (error != Error::None) return error;
        if (const std::string_view own = lastName(pattern.substr(0, word)); !own.empty()) return insert(locals, own);
        return Error::None;
    }
    return insert(locals, lastName(pattern));
}

Error addTemplateParameters(std::string_view text, LocalNames& locals) {
    text = trimBlanks(text);
    if (!text.starts_with("template") || identifierEnd(text, 0) != 8) return Error::None;
    const size_t open = text.find('<');
    if (open == std::string_view::npos) return Error::None;
    Error error = Error::None;
    forEachItem(
        text, open, [&](std::string_view item) { return insert(locals, lastName(item)); }, error);
    return error;
}

Error addBoundNames(std::string_view line, const LanguageProfile& language, LocalNames& locals) {
    for (const Binder& binder : language.binders) {
        Error e = Error::None;
        switch (binder.form) {
            case BinderForm::Arrow: e = addArrowParameters(line, binder.word, binder.typed, language, locals); break;
            case BinderForm::NestedFunction: e = addNestedFunctionParameters(line, binder.word, locals, language); break;
            case BinderForm::Lambda: e = addLambdaNames(line, binder.word, locals); break;
            case BinderForm::MacroDefinition: e = addMacroNames(line, locals); break;
            case BinderForm::Template: e = addTemplateParameters(line, locals); break;
            case BinderForm::CaptureLambda: e = addCaptureLambdaParameters(line, language, locals); break;
        }
        if (e != Error::None) return e;
    }
    if (Error e = addCaughtName(line, language, locals); e != Error::None) return e;
    return addLabel(line, locals);
}

}  // namespace prask
