/*
 * Tells where a line of a body stands: inside a function, a macro or a block, or in the middle of
 * a statement. The first answer comes from enclosing units built once per body, the second from a
 * short walk back over the text that needs no units.
 */
#include "impact/rating_context.h"

#include "impact/definition_statement.h"

namespace prask {

Result<EnclosingUnits*> BodyPlaces::units() {
    // Built at the first call and owned here; a failed build stores nothing, so the next call
    // tries again.
    if (!units_) {
        Result<EnclosingUnits> built = EnclosingUnits::build(body_, classes_, hashRuleOf(language_));
        if (!built) return std::unexpected(built.error());
        units_.emplace(std::move(*built));
    }
    return &*units_;
}

Result<RatingContext> BodyPlaces::contextAt(size_t line_start) {
    RatingContext context;
    context.language = language_;
    Result<EnclosingUnits*> found = units();
    if (!found) {
        // Only lack of memory is passed on; after another error the context carries the language
        // alone.
        if (found.error() == Error::OutOfMemory) return std::unexpected(found.error());
        return context;
    }
    EnclosingUnits& units = **found;
    // The statement is in a body when a function's brace is open where its
    // line starts: the brace it may open itself does not count.
    context.in_body = units.inFunctionBody(line_start);
    context.in_macro = language_ == SourceLanguage::C && units.inMacro(line_start);
    context.block_head = units.blockHead(line_start);
    return context;
}

bool BodyPlaces::continuesStatement(size_t line_start) const {
    size_t first = line_start;
    while (first < body_.size() && (body_[first] == ' ' || body_[first] == '\t')) ++first;
    if (first < body_.size() && std::string_view("?:|&+=<>/%^,.").find(body_[first]) != std::string_view::npos) {
        return true;
    }
    const size_t floor = line_start > kDefinitionLookAhead ? line_start - kDefinitionLookAhead : 0;
    int depth = 0;  // closers seen minus openers, walking back
    for (size_t i = line_start; i > floor; --i) {
        if (!classes_.empty() && classes_[i - 1] != SpanClass::Code) continue;
        const char c = body_[i - 1];
        if (c == ')' || c == ']') ++depth;
        if (c == '(' || c == '[') {
            // An opener met at depth 0 is still open at the line: back from `f(a, (b),` the `)`
            // gives 1, its `(` 0, and the `(` of `f` answers true.
            if (depth == 0) return true;
            --depth;
        }
        if (depth == 0 && (c == '{' || c == '}' || c == ';')) return false;
    }
    return false;
}

}  // namespace prask
