/*
 * Classifies a single line of text by plain scanning, with no parser and no state kept between
 * calls. isImportAlias tries the attribute, macro and export shapes in turn, each only where the
 * language profile turns it on, and falls back to looking for a module call after an assignment.
 * isOutOfClassConstructor is a separate test that needs no profile. Both rest on the same
 * whole-word check: a match counts only if the run of word bytes from its start ends exactly where
 * the name does.
 */
#include "impact/definitions/import_aliases.h"
#include "impact/lexer/text_bytes.h"

#include <algorithm>

#include "common/bytes.h"

namespace prask {

namespace {

// `name = a.b.name` or `name = A::name`, nothing after but blanks and ';'.
bool isAttributeAlias(std::string_view line, std::string_view name) {
    size_t at = blanksEnd(line, 0);
    if (!line.substr(at).starts_with(name) || wordBytesEnd(line, at) != at + name.size()) return false;
    at = blanksEnd(line, at + name.size());
    if (at >= line.size() || line[at] != '=' || (at + 1 < line.size() && line[at + 1] == '=')) return false;
    at = blanksEnd(line, at + 1);
    size_t parts = 0;
    std::string_view last;
    for (;;) {
        const size_t end = wordBytesEnd(line, at);
        // An empty part ends the match, so `X = a.` and `X = (a.X)` both fail here.
        if (end == at) return false;
        last = line.substr(at, end - at);
        ++parts;
        if (end < line.size() && line[end] == '.') {
            at = end + 1;
        } else if (line.substr(end).starts_with("::")) {
            at = end + 2;
        } else {
            at = end;
            break;
        }
    }
    at = blanksEnd(line, at);
    if (at < line.size() && line[at] == ';') at = blanksEnd(line, at + 1);
    // For `X`, `X = a.X;` gives two parts with the last equal to the name and passes. `X = X` has
    // one part, `X = a.Y` ends in another name, and `X = a.X()` leaves a '(' behind. The '\r' test
    // admits lines that end in CRLF.
    return parts >= 2 && last == name && (at == line.size() || line[at] == '\r');
}

// `#define name other`: a macro that only renames the function or object
// another name defines (glibc's `#define _exit exit_internal`), nothing after
// the other name but blanks.
bool isRenamingMacro(std::string_view line, std::string_view name) {
    size_t at = blanksEnd(line, 0);
    if (at >= line.size() || line[at] != '#') return false;
    at = blanksEnd(line, at + 1);
    constexpr std::string_view kDefine = "define";
    if (!line.substr(at).starts_with(kDefine) || wordBytesEnd(line, at) != at + kDefine.size()) return false;
    at = blanksEnd(line, at + kDefine.size());
    if (!line.substr(at).starts_with(name) || wordBytesEnd(line, at) != at + name.size()) return false;
    at += name.size();
    if (at >= line.size() || !isBlank(byteAt(line, at))) return false;  // `#define name(x)` takes parameters
    at = blanksEnd(line, at);
    const size_t end = wordBytesEnd(line, at);
    // Rejects values that name nothing else: `#define f (x)` has no word here, `#define N 10`
    // starts with a digit, and `#define f f` repeats itself.
    if (end == at || isAsciiDigit(byteAt(line, at)) || line.substr(at, end - at) == name) return false;
    return blanksEnd(line, end) == line.size() || line[blanksEnd(line, end)] == '\r';
}

// `A as name` in a list that lends names on (`export { A as name } from`,
// a line `  type A as name,` of such a list): nothing after the name but
// blanks, ',', '}' and what follows the list.
bool isLentAs(std::string_view line, std::string_view name) {
    for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at > 0 && isWordByte(byteAt(line, at - 1))) || wordBytesEnd(line, at) != end) continue;
        size_t as = at;
        while (as > 0 && isBlank(byteAt(line, as - 1))) --as;
        // `as` stops just after the previous word. In `A as X` it is 4, so bytes 2 and 3 must be
        // "as" and byte 1 no word byte, which keeps `alias X` out. The `as < 3` test keeps these
        // indexes from wrapping below zero.
        if (as == at || as < 3 || line.substr(as - 2, 2) != "as" || isWordByte(byteAt(line, as - 3))) continue;
        const size_t next = blanksEnd(line, end);
        if (next == line.size() || line[next] == ',' || line[next] == '}' || line[next] == '\r') return true;
    }
    return false;
}

}  // namespace

bool isOutOfClassConstructor(std::string_view line, std::string_view name) {
    if (name.empty()) return false;
    for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        if ((at > 0 && isWordByte(byteAt(line, at - 1))) || wordBytesEnd(line, at) != at + name.size()) continue;
        size_t next = blanksEnd(line, at + name.size());
        if (next < line.size() && line[next] == '<') {  // the class's template arguments
            // Nesting is counted so that `A<B<int>>::A(` resumes after the outer '>'.
            int depth = 0;
            for (; next < line.size(); ++next) {
                if (line[next] == '<') ++depth;
                if (line[next] == '>' && --depth == 0) break;
            }
            // If the list never closes, `next` is already the line's size; the clamp keeps the
            // later substr within its bounds.
            next = blanksEnd(line, std::min(next + 1, line.size()));
        }
        if (!line.substr(next).starts_with("::")) continue;
        next = blanksEnd(line, next + 2);
        // The name must repeat right after the scope, so `A::~A(` and `A::run(` are not taken for
        // `A`.
        if (!line.substr(next).starts_with(name) || wordBytesEnd(line, next) != next + name.size()) continue;
        next = blanksEnd(line, next + name.size());
        if (next < line.size() && line[next] == '(') return true;
    }
    return false;
}

bool isImportAlias(std::string_view line, std::string_view name, const LanguageProfile& language) {
    // find would match an empty name at every position.
    if (name.empty()) return false;
    if (language.attribute_aliases && isAttributeAlias(line, name)) return true;
    if (language.preprocessor && isRenamingMacro(line, name)) return true;
    if (language.aliased_exports && isLentAs(line, name)) return true;
    if (language.module_calls.empty()) return false;
    size_t equals = line.find('=');
    while (equals != std::string_view::npos && equals + 1 < line.size() &&
           (line[equals + 1] == '=' || line[equals + 1] == '>')) {
        // Steps over both bytes of `==` or `=>`, so that an arrow or a comparison is not taken for
        // the assignment.
        equals = line.find('=', equals + 2);
    }
    if (equals == std::string_view::npos) return false;
    // The call must open the value: where `require(` is listed, `X = f(require('x'))` does not
    // match.
    const std::string_view value = line.substr(blanksEnd(line, equals + 1));
    if (std::ranges::none_of(language.module_calls, [value](std::string_view call) { return value.starts_with(call); })) {
        return false;
    }
    // The name is bound on the left: `const X =`, `const { a, X } =`.
    for (size_t at = line.find(name); at != std::string_view::npos && at < equals; at = line.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || !isWordByte(byteAt(line, at - 1))) && (end == line.size() || !isWordByte(byteAt(line, end)))) {
            return true;
        }
    }
    return false;
}

}  // namespace prask
