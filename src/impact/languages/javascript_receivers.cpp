#include "impact/languages/javascript_receivers.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// How far above a use its function's head is looked for, and how many heads
// that write a type for `this` are tried (a nested function's may close
// before the use).
constexpr size_t kHeadReach = size_t{1} << 16;
constexpr int kHeadsTried = 4;
// How many types one file's functions are read for.
constexpr size_t kMostTypes = 16;

size_t skipWhitespace(std::string_view text, size_t at) {
    while (at < text.size() && isWhitespace(byteAt(text, at))) ++at;
    return at;
}

// Where the type starts of a `this` at `at` written first in a parameter
// list with a type (`(this: T`, `(\n    this: T,`); npos for any other `this`.
size_t thisTypeStart(std::string_view body, size_t at) {
    if (at > 0 && (isWordByte(byteAt(body, at - 1)) || body[at - 1] == '$' || body[at - 1] == '.')) {
        return std::string_view::npos;
    }
    const size_t colon = skipWhitespace(body, at + 4);
    if (at + 4 < body.size() && (isWordByte(byteAt(body, at + 4)) || body[at + 4] == '$')) {
        return std::string_view::npos;
    }
    if (colon >= body.size() || body[colon] != ':' || (colon + 1 < body.size() && body[colon + 1] == ':')) {
        return std::string_view::npos;
    }
    size_t before = at;
    while (before > 0 && isWhitespace(byteAt(body, before - 1))) --before;
    return before > 0 && body[before - 1] == '(' ? colon + 1 : std::string_view::npos;
}

// The type from `start` up to the ',' or ')' that ends it outside brackets,
// trimmed; `end` is left on that byte (the text's end where none).
std::string_view typeBefore(std::string_view body, size_t start, size_t& end) {
    int depth = 0;
    end = start;
    for (; end < body.size(); ++end) {
        const char c = body[end];
        if (c == '(' || c == '[' || c == '{' || c == '<') {
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}' || (c == '>' && body[end - 1] != '=')) && depth > 0) {
            --depth;
        } else if (depth == 0 && (c == ',' || c == ')' || c == ';')) {
            break;
        }
    }
    size_t first = skipWhitespace(body, start);
    size_t last = end;
    while (last > first && isWhitespace(byteAt(body, last - 1))) --last;
    return body.substr(first, last - first);
}

// Past the quoted text or comment that starts at `at`, or `at` itself.
size_t afterQuoteOrComment(std::string_view body, size_t at) {
    const char c = body[at];
    if (c == '"' || c == '\'' || c == '`') {
        for (size_t i = at + 1; i < body.size(); ++i) {
            if (body[i] == '\\') {
                ++i;
            } else if (body[i] == c || (c != '`' && body[i] == '\n')) {
                return i + 1;
            }
        }
        return body.size();
    }
    if (c == '/' && at + 1 < body.size() && body[at + 1] == '/') {
        return std::min(body.find('\n', at), body.size());
    }
    if (c == '/' && at + 1 < body.size() && body[at + 1] == '*') {
        const size_t close = body.find("*/", at + 2);
        return close == std::string_view::npos ? body.size() : close + 2;
    }
    return at;
}

// Whether the block whose '{' is at `open` is still open at `at`: its
// braces counted outside quoted text and comments.
bool openAt(std::string_view body, size_t open, size_t at) {
    int depth = 0;
    for (size_t i = open; i < at;) {
        const size_t past = afterQuoteOrComment(body, i);
        if (past != i) {
            i = past;
            continue;
        }
        if (body[i] == '{') ++depth;
        if (body[i] == '}' && --depth == 0) return false;
        ++i;
    }
    return depth > 0;
}

// The '{' of the body of the function whose parameter list holds a `this`
// typed up to `type_end`: after the list's ')' and its result's type, before
// any ';' (an overload's signature has none); npos where none.
size_t bodyOpening(std::string_view body, size_t type_end) {
    int depth = 1;
    size_t at = type_end;
    for (; at < body.size() && depth > 0; ++at) {
        if (body[at] == '(') ++depth;
        if (body[at] == ')') --depth;
    }
    const size_t stop = body.find_first_of("{;", at);
    return stop != std::string_view::npos && body[stop] == '{' ? stop : std::string_view::npos;
}

// The name of a type as written at `at` (`pkg.Name`), and past it.
std::string_view typeNameAt(std::string_view body, size_t& at) {
    const size_t start = at;
    while (at < body.size() && (isWordByte(byteAt(body, at)) || body[at] == '.' || body[at] == '$')) ++at;
    return body.substr(start, at - start);
}

}  // namespace

std::string_view thisParameterType(std::string_view body, size_t at) {
    const size_t floor = at > kHeadReach ? at - kHeadReach : 0;
    int tried = 0;
    for (size_t word = body.rfind("this", at); word != std::string_view::npos && word >= floor && tried < kHeadsTried;
         word = word == 0 ? std::string_view::npos : body.rfind("this", word - 1)) {
        const size_t start = thisTypeStart(body, word);
        if (start == std::string_view::npos || start > at) continue;
        ++tried;
        size_t end = 0;
        const std::string_view type = typeBefore(body, start, end);
        const size_t open = bodyOpening(body, end);
        if (open != std::string_view::npos && open < at && openAt(body, open, at)) return type;
    }
    return {};
}

void addThisParameterTypes(std::string_view body, std::vector<std::string_view>& out) {
    for (size_t word = body.find("this"); word != std::string_view::npos && out.size() < kMostTypes;
         word = body.find("this", word + 4)) {
        const size_t start = thisTypeStart(body, word);
        if (start == std::string_view::npos) continue;
        size_t end = 0;
        const std::string_view type = typeBefore(body, start, end);
        if (!type.empty() && std::ranges::find(out, type) == out.end()) out.push_back(type);
    }
}

void addJoinedTypes(std::string_view body, std::string_view alias, std::vector<std::string_view>& out) {
    if (alias.empty()) return;
    for (size_t at = body.find(alias); at != std::string_view::npos; at = body.find(alias, at + 1)) {
        size_t end = at + alias.size();
        if ((at > 0 && isWordByte(byteAt(body, at - 1))) || (end < body.size() && isWordByte(byteAt(body, end)))) {
            continue;
        }
        size_t before = at;
        while (before > 0 && isBlank(byteAt(body, before - 1))) --before;
        if (before < 4 || body.substr(before - 4, 4) != "type" ||
            (before > 4 && isWordByte(byteAt(body, before - 5)))) {
            continue;
        }
        end = skipWhitespace(body, end);
        if (end < body.size() && body[end] == '<') {  // its own type parameters
            int depth = 0;
            for (; end < body.size(); ++end) {
                if (body[end] == '<') ++depth;
                if (body[end] == '>' && body[end - 1] != '=' && --depth == 0) break;
            }
            end = skipWhitespace(body, end + 1);
        }
        if (end >= body.size() || body[end] != '=' || (end + 1 < body.size() && body[end + 1] == '=')) continue;
        size_t next = skipWhitespace(body, end + 1);
        if (next < body.size() && body[next] == '&') next = skipWhitespace(body, next + 1);  // a leading `&`
        for (;;) {
            const std::string_view name = typeNameAt(body, next);
            if (name.empty() || isAsciiDigit(byteAt(name, 0))) break;
            out.push_back(name);
            next = skipWhitespace(body, next);
            if (next < body.size() && body[next] == '<') {
                int depth = 0;
                for (; next < body.size(); ++next) {
                    if (body[next] == '<') ++depth;
                    if (body[next] == '>' && body[next - 1] != '=' && --depth == 0) break;
                }
                next = skipWhitespace(body, next + 1);
            }
            if (next >= body.size() || body[next] != '&') break;
            next = skipWhitespace(body, next + 1);
        }
        return;
    }
}

}  // namespace prask
