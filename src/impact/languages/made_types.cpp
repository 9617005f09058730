/*
 * Reads types out of source text line by line, with no parse tree. For a local or field it walks
 * up from the place of use to the nearest line that declares the name, and takes the written type
 * first, the value after '=' second. A class's parent comes from a scan of the class head, and
 * functions' results from one forward pass over the text. No state is kept between calls, and the
 * names returned are views into `body`, so they last no longer than its bytes.
 */
#include "impact/languages/made_types.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"
#include "impact/languages/import_words.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// The words a Rust type makes its values by (`T::new(`, `T::with_capacity(`).
bool makesOwnType(std::string_view function) {
    // The prefixes keep their '_', so `new_in(` counts but `newer(` does not.
    return function == "new" || function == "default" || function.starts_with("new_") || function.starts_with("with_");
}

// A type's name at the start of `text`: words joined by '.' (`pkg.T`).
std::string_view typeNameAt(std::string_view text) {
    // A '.' is passed only when a word byte follows it. Type arguments are left off: `Query<T>;`
    // gives `Query`, since '<' is not among the bytes refused below.
    size_t end = 0;
    for (;;) {
        const size_t word_end = wordBytesEnd(text, end);
        // Checked for each word of the path, so `pkg.2x` is refused as a whole and not cut to
        // `pkg`.
        if (word_end == end || isAsciiDigit(byteAt(text, end))) return {};
        end = word_end;
        if (end + 1 < text.size() && text[end] == '.' && isWordByte(byteAt(text, end + 1))) {
            ++end;
            continue;
        }
        break;
    }
    // `T[]`, `T | U`, `T & U` are no value of T's.
    const std::string_view rest = trimBlanks(text.substr(end));
    if (rest.starts_with('[') || rest.starts_with('|') || rest.starts_with('&')) return {};
    return text.substr(0, end);
}

// Removes leading `words` in whatever order they stand: passes over the list repeat until one
// removes nothing, so `static private` goes as well as `private static`.
std::string_view skipWord(std::string_view text, std::span<const std::string_view> words) {
    for (bool again = true; again;) {
        again = false;
        for (const std::string_view word : words) {
            if (startsWithImportWord(text, word)) {
                text = trimBlanks(text.substr(word.size()));
                again = true;
            }
        }
    }
    return text;
}

// What the value after a declaration's '=' says of its type.
std::string_view valueType(std::string_view value, const MadeForms& forms) {
    value = trimBlanks(value);
    if (startsWithImportWord(value, "await")) value = trimBlanks(value.substr(5));
    if (forms.new_word && startsWithImportWord(value, "new")) return typeNameAt(trimBlanks(value.substr(3)));
    const size_t name_end = wordBytesEnd(value, 0);
    if (name_end == 0 || isAsciiDigit(byteAt(value, 0))) return {};
    if (forms.scoped_makers) {
        // `a::b::T::new(`: the last type before a maker of its own type.
        size_t at = 0, type_start = 0, type_end = 0;
        // Each `::` makes the word before it the candidate type. In `a::b::T::new(` that is `a`,
        // `b`, then `T` at byte 6, until `new` at 9 is followed by '('. The loop is left only by a
        // return, so `maker_calls` is not tried once `scoped_makers` is set.
        for (;;) {
            const size_t end = wordBytesEnd(value, at);
            if (end == at) return {};
            if (value.substr(end).starts_with("::")) {
                type_start = at;
                type_end = end;
                at = end + 2;
                continue;
            }
            const bool call = end < value.size() && value[end] == '(';
            // `type_end` is still 0 when no `::` was passed, as in a plain `new(`. The capital
            // tells a type from a module: `pool::new(` says nothing of its result.
            if (!call || type_end == 0 || !isAsciiUpper(byteAt(value, type_start)) ||
                !makesOwnType(value.substr(at, end - at))) {
                return {};
            }
            return value.substr(type_start, type_end - type_start);
        }
    }
    if (forms.maker_calls) {
        size_t end = name_end;
        // One qualifier at most: `pkg.make(` passes, while `a.b.make(` stops at its second '.' and
        // gives nothing.
        if (end + 1 < value.size() && value[end] == '.' && isWordByte(byteAt(value, end + 1))) {
            end = wordBytesEnd(value, end + 1);
        }
        if (end < value.size() && value[end] == '(') return value.substr(0, end + 1);
    }
    return {};
}

// What a trimmed line that declares `name` says of its type; none when the line declares no `name`.
std::optional<std::string_view> declaredIn(std::string_view line, std::string_view name, const MadeForms& forms) {
    if (forms.fields) {
        // A class's field: `#query: Query<T>;`, `private pool?: Pool = x;`.
        const std::string_view field = skipWord(line, forms.field_modifiers);
        // The name must end here, or `pool` would match the field `poolSize`.
        if (field.starts_with(name) && !isWordByte(byteAt(field, name.size()))) {
            std::string_view rest = field.substr(name.size());
            if (rest.starts_with('?') || rest.starts_with('!')) rest.remove_prefix(1);
            rest = trimBlanks(rest);
            if (rest.starts_with(':')) return typeNameAt(trimBlanks(rest.substr(1)));
            if (rest.starts_with('=') && !rest.starts_with("==")) return valueType(rest.substr(1), forms);
        }
    }
    line = skipWord(line, forms.modifiers);
    const auto word = std::ranges::find_if(forms.declaring_words,
                                           [&](std::string_view w) { return startsWithImportWord(line, w); });
    if (word == forms.declaring_words.end()) return std::nullopt;
    // Modifiers stand on either side of the declaring word: `export const x` lost its `export`
    // above, `let mut x` loses its `mut` here.
    std::string_view rest = skipWord(trimBlanks(line.substr(word->size())), forms.modifiers);
    // The name has to come right after these words, so `const { x } = y` counts as no declaration
    // of `x` and the search goes on upward.
    if (!startsWithImportWord(rest, name)) return std::nullopt;
    rest = trimBlanks(rest.substr(name.size()));
    if (forms.annotations && rest.starts_with(':')) {
        // References and pointers stripped (`&mut T`: T).
        std::string_view type = trimBlanks(rest.substr(1));
        while (type.starts_with('&') || type.starts_with('*')) type = trimBlanks(type.substr(1));
        if (startsWithImportWord(type, "mut")) type = trimBlanks(type.substr(3));
        const std::string_view annotated = typeNameAt(type);
        // An annotation that names no single type falls through to the value: with `new_word` set,
        // `const x: A | B = new A()` still gives `A`.
        if (!annotated.empty()) return annotated;
    }
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos || rest.substr(equals).starts_with("==") ||
        rest.substr(equals).starts_with("=>")) {
        // Empty is not the same as none: the name is declared here but its type cannot be read,
        // which ends the search in `madeType`. None would let an outer declaration of the same
        // name lend its type.
        return std::string_view{};
    }
    return valueType(rest.substr(equals + 1), forms);
}

}  // namespace

std::string_view madeType(std::string_view body, size_t at, std::string_view name, const MadeForms& forms,
                          size_t reach) {
    if (name.empty() || name.find_first_of(".:") != std::string_view::npos) return {};
    // Clamped, as `at - reach` would wrap when `at` is nearer the start than `reach`.
    const size_t floor = at > reach ? at - reach : 0;
    size_t end = std::min(at, body.size());
    while (end > floor) {
        const size_t newline = body.rfind('\n', end - 1);
        const size_t start = newline == std::string_view::npos || newline < floor ? floor : newline + 1;
        const std::string_view line = trimBlanks(body.substr(start, end - start));
        // A cheap test that spares most of the work; `declaredIn` then checks the name's bounds.
        if (line.find(name) != std::string_view::npos) {
            if (const std::optional<std::string_view> type = declaredIn(line, name, forms)) return *type;
        }
        // With `floor` at 0, `start - 1` would wrap and the walk would begin again from the end of
        // `body`.
        if (start == floor) break;
        end = start - 1;
    }
    return {};
}

std::string_view extendedClass(std::string_view body, size_t at) {
    constexpr std::string_view kLeads[] = {"export", "default", "abstract", "declare"};
    constexpr size_t kHeadReach = 1024;  // a head's type parameters over lines
    size_t end = std::min(at, body.size());
    while (end > 0) {
        const size_t newline = end == 0 ? std::string_view::npos : body.rfind('\n', end - 1);
        const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
        const std::string_view line = skipWord(trimBlanks(body.substr(start, end - start)), kLeads);
        // The first class head met on the way up decides, even when it extends nothing.
        if (startsWithImportWord(line, "class")) {
            // The head up to its body's '{', the `extends` outside its type parameters.
            const size_t head_start = static_cast<size_t>(line.data() - body.data()) + 5;
            int depth = 0;
            for (size_t i = head_start; i < body.size() && i < head_start + kHeadReach; ++i) {
                const char c = body[i];
                if (c == '<') ++depth;
                // The '>' of an arrow closes nothing: in `class A<F = () => void> extends B` the
                // depth stays 1 until the '>' after `void`.
                if (c == '>' && body[i - 1] != '=' && depth > 0) --depth;
                // A '{' within type parameters (`<T extends {}>`) does not open the class's body.
                if (depth == 0 && c == '{') return {};
                if (depth == 0 && startsWithImportWord(body.substr(i), "extends") && !isWordByte(byteAt(body, i - 1))) {
                    return typeNameAt(trimBlanks(body.substr(i + 7, 256)));
                }
            }
            return {};
        }
        if (start == 0) break;
        end = start - 1;
    }
    return {};
}

std::string_view classParent(std::string_view body, std::string_view name) {
    if (name.empty()) return {};
    for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + name.size())) {
        const size_t end = at + name.size();
        if ((at > 0 && isWordByte(byteAt(body, at - 1))) || (end < body.size() && isWordByte(byteAt(body, end)))) {
            continue;
        }
        const std::string_view before = trimBlanks(body.substr(0, at));
        // With just 5 bytes nothing stands before `class`, and `size() - 6` would wrap.
        if (before.ends_with("class") && (before.size() == 5 || !isWordByte(byteAt(before, before.size() - 6)))) {
            // `end` lies just after the name, so the line that `extendedClass` reads first still
            // holds `class`.
            return extendedClass(body, end);
        }
    }
    return {};
}

void addAnnotatedResults(std::string_view body, std::vector<FunctionResult>& out) {
    constexpr std::string_view kLeads[] = {"export", "default", "async", "declare"};
    constexpr size_t kHeadReach = 1024;  // a head's parameters over lines
    for (size_t start = 0; start < body.size();) {
        const size_t line_end = std::min(body.find('\n', start), body.size());
        const std::string_view line = skipWord(trimBlanks(body.substr(start, line_end - start)), kLeads);
        // Moved on before the checks, as each `continue` below relies on it to reach the next
        // line.
        start = line_end + 1;
        if (!startsWithImportWord(line, "function")) continue;
        const std::string_view rest = trimBlanks(line.substr(8));
        const size_t name_end = wordBytesEnd(rest, 0);
        // An anonymous `function (` has no name to file a result under.
        if (name_end == 0) continue;
        // The parameters, perhaps over lines, then `: T`.
        const size_t open_at = static_cast<size_t>(rest.data() - body.data()) + name_end;
        const size_t open = body.find('(', open_at);
        if (open == std::string_view::npos || open > line_end) continue;
        int depth = 0;
        size_t close = open;
        for (; close < body.size() && close < open + kHeadReach; ++close) {
            // `f(cb: (x: X) => Y): T` runs through depths 1, 2, 1, 0, so `close` is the ')' that
            // matches the first '('. A head not closed within the reach keeps a depth above 0 and
            // is dropped.
            if (body[close] == '(') ++depth;
            if (body[close] == ')' && --depth == 0) break;
        }
        if (depth != 0 || close >= body.size()) continue;
        size_t after = close + 1;
        while (after < body.size() && isBlank(byteAt(body, after))) ++after;
        if (after >= body.size() || body[after] != ':') continue;
        while (++after < body.size() && isBlank(byteAt(body, after))) {}
        // `Promise<T>` is added as `Promise`; `T[]` comes back empty and adds nothing.
        const std::string_view type = typeNameAt(body.substr(after, std::min<size_t>(body.size() - after, 256)));
        if (!type.empty()) out.push_back({rest.substr(0, name_end), type});
    }
}

}  // namespace prask
