#include "impact/units/rating_context.h"

#include <algorithm>

#include "impact/definitions/definition_statement.h"
#include "impact/definitions/typedef_forms.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

Result<EnclosingUnits*> BodyPlaces::units() {
    if (!units_) {
        Result<EnclosingUnits> built = EnclosingUnits::build(body_, classes_, *language_);
        if (!built) return std::unexpected(built.error());
        units_.emplace(std::move(*built));
    }
    return &*units_;
}

Result<RatingContext> BodyPlaces::contextAt(size_t line_start) {
    RatingContext context;
    context.language = language_;
    context.code_only = !classes_.empty();
    Result<EnclosingUnits*> found = units();
    if (!found) {
        if (found.error() == Error::OutOfMemory) return std::unexpected(found.error());
        return context;
    }
    EnclosingUnits& units = **found;
    // The statement is in a body when a function's brace is open where its
    // line starts: the brace it may open itself does not count.
    context.in_body = units.inFunctionBody(line_start);
    context.in_macro = language_->preprocessor && units.inMacro(line_start);
    context.block_head = units.blockHead(line_start);
    context.continues_typedef = language_->typedefs && continuesTypedef(line_start, units);
    if (language_->grouped_block_word) context.group = language_->grouped_block_word(body_, line_start);
    context.in_list = context.group.empty() && insideOpenList(body_, classes_, line_start);
    context.continues_value = continuesValue(line_start);
    return context;
}

// The line opens with '?', '|', '&' or '>' in code (a conditional type's
// branch, a union's member, an interface's bases below its type
// parameters), or the last byte before it, blanks and comments aside, is an
// assignment's '=' (no `==`, `<=`, `>=`, `!=`) or an arrow's `=>` in code.
// Looked for within 800 bytes; a masked body, whose strings are blanks too,
// cannot tell.
bool BodyPlaces::isListWord(std::string_view word) const {
    return word == "extends" || word == "implements" || word == "permits" ||
           (!language_->bound_clause_word.empty() && word == language_->bound_clause_word);
}

bool BodyPlaces::holdsListWord(std::string_view line) const {
    const std::string_view words[] = {"extends", "implements", "permits", language_->bound_clause_word};
    return std::ranges::any_of(words, [line](std::string_view word) { return findWholeWordAt(line, word).has_value(); });
}

bool BodyPlaces::opensBases(std::string_view line) const {
    auto single_colon = [line](size_t at) {
        return line[at] == ':' && (at == 0 || line[at - 1] != ':') && (at + 1 == line.size() || line[at + 1] != ':');
    };
    // A line that opens a body or ends a statement lists no bases below it.
    if (line.find_first_of("{;") != std::string_view::npos) return false;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    if (single_colon(first)) return true;
    for (std::string_view word : {"class", "struct"}) {
        const std::optional<size_t> found = findWholeWordAt(line, word);
        if (!found) continue;
        for (size_t at = *found + word.size(); at < line.size(); ++at) {
            if (single_colon(at)) return true;
            if (line[at] == '(') break;
        }
    }
    return false;
}

bool BodyPlaces::continuesValue(size_t line_start) const {
    if (classes_.empty()) return false;
    size_t first = line_start;
    while (first < body_.size() && isBlank(static_cast<uint8_t>(body_[first]))) ++first;
    if (first < body_.size() && isCode(first) && std::string_view("?|&>").find(body_[first]) != std::string_view::npos) {
        return true;
    }
    const size_t floor = line_start > kDefinitionLookAhead ? line_start - kDefinitionLookAhead : 0;
    size_t i = line_start;
    while (i > floor &&
           (classes_[i - 1] == SpanClass::Comment || isWhitespace(static_cast<uint8_t>(body_[i - 1])))) {
        --i;
    }
    if (i > floor && !isCode(i - 1)) return false;
    if (i == floor || i < 2) return false;
    const char last = body_[i - 1];
    const char before = body_[i - 2];
    if (last == '>') return before == '=';
    // A type's or an expression's operator ends the line above (`A &` over
    // `AddListenerOverloads<`); where a type comes first, `Foo &` may end a
    // return type over its function's name.
    if ((last == '&' || last == '|') && !language_->type_before_name) return true;
    // A class's bases over lines (`struct T : public A,` over `public B {`,
    // `class T` over `    : public B {`, `class T :` over `public B {`):
    // types in use, no definitions.
    if (language_->type_before_name) {
        if (first + 1 < body_.size() && body_[first] == ':' && body_[first + 1] != ':' && isCode(first)) return true;
        const size_t above = body_.rfind('\n', i - 1);
        const size_t above_start = above == std::string_view::npos ? 0 : above + 1;
        if (last == ':' && before != ':' && opensBases(body_.substr(above_start, i - above_start))) return true;
    }
    // A type's bases or a clause of bounds listed on the lines below (`class
    // A implements` over `Factory {`, `> extends Api<R>,` over `Promises<R>
    // {}`, `permits A, B,` over `C {`, Rust's `where` over `T: Clone,`).
    if (isWordByte(static_cast<uint8_t>(last))) {
        size_t start = i - 1;
        while (start > floor && isWordByte(static_cast<uint8_t>(body_[start - 1]))) --start;
        return isListWord(body_.substr(start, i - start));
    }
    if (last == ',') {
        std::optional<size_t> line = itemLineBefore(line_start);
        for (size_t items = 0; line && items <= kMostListedItems; ++items, line = itemLineBefore(*line)) {
            const size_t end = body_.find('\n', *line);
            const std::string_view text = body_.substr(*line, end == std::string_view::npos ? end : end - *line);
            if (holdsListWord(text) || (language_->type_before_name && opensBases(text))) return true;
        }
        return false;
    }
    return last == '=' && before != '=' && before != '!' && before != '<' && before != '>';
}

Result<bool> BodyPlaces::inLocalScope(size_t line_start) {
    Result<EnclosingUnits*> found = units();
    if (!found) {
        if (found.error() == Error::OutOfMemory) return std::unexpected(found.error());
        return false;
    }
    return (*found)->inFunctionBody(line_start) || (*found)->inDefBody(line_start);
}

// The statement the line belongs to starts after the last ';', '{' or '}'
// outside parentheses before it, or at a '}' that declarators follow on its
// line; a typedef begun there continues on this line. Looked for within 800
// bytes; inside an open list the line continues no typedef's declarators.
bool BodyPlaces::continuesTypedef(size_t line_start, EnclosingUnits& units) const {
    const size_t floor = line_start > kDefinitionLookAhead ? line_start - kDefinitionLookAhead : 0;
    int depth = 0;
    size_t i = line_start;
    for (; i > floor; --i) {
        if (!isCode(i - 1)) continue;
        const char c = body_[i - 1];
        if (c == ')') ++depth;
        if (c == '(' && --depth < 0) return false;
        if (depth == 0 && (c == ';' || c == '{' || c == '}')) break;
    }
    if (i == floor && floor > 0) return false;
    size_t start = i;
    if (i > 0 && body_[i - 1] == '}') {
        // `} A, *PA,`: the '}' opens the statement when code follows it on its line.
        size_t after = i;
        while (after < body_.size() && (body_[after] == ' ' || body_[after] == '\t' || !isCode(after))) ++after;
        if (after < line_start && body_[after] != '\n' && body_[after] != '\r') start = i - 1;
    }
    auto blank = [this](size_t at) {
        const char c = body_[at];
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || !isCode(at);
    };
    while (start < line_start && blank(start)) ++start;
    if (start >= line_start) return false;
    const size_t start_line = body_.rfind('\n', start) == std::string_view::npos ? 0 : body_.rfind('\n', start) + 1;
    return opensTypedef(body_.substr(start, line_start - start), units.blockHead(start_line));
}

bool BodyPlaces::opensAsContinuation(size_t line_start) const {
    size_t first = line_start;
    while (first < body_.size() && (body_[first] == ' ' || body_[first] == '\t')) ++first;
    if (first < body_.size() && std::string_view("?:|&+=<>/%^,.").find(body_[first]) != std::string_view::npos) {
        return true;
    }
    return insideOpenList(body_, classes_, line_start);
}

std::optional<size_t> BodyPlaces::itemLineBefore(size_t line_start) const {
    size_t i = line_start;
    while (i > 0 && (!isCode(i - 1) || body_[i - 1] == ' ' || body_[i - 1] == '\t' || body_[i - 1] == '\n' ||
                     body_[i - 1] == '\r')) {
        --i;
    }
    if (i == 0 || body_[i - 1] != ',') return std::nullopt;
    const size_t newline = body_.rfind('\n', i - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
}

bool BodyPlaces::continuesStatement(size_t line_start) const {
    // Items that each end in ',' continue a statement as their first does: a
    // constructor's initialisers after `: a(x),`, not an enum's items.
    std::optional<size_t> line = line_start;
    for (size_t items = 0; line && items <= kMostListedItems; ++items, line = itemLineBefore(*line)) {
        if (opensAsContinuation(*line)) return true;
    }
    return false;
}

}  // namespace prask
