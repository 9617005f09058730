#include "impact/lexer/directive_lines.h"

#include <algorithm>

namespace prask {

namespace {

// Where the directive that starts at `line_start` ends: after the first line
// feed that no backslash (a CR between allowed) continues.
uint64_t directiveEnd(std::string_view body, uint64_t line_start) {
    for (uint64_t from = line_start;;) {
        const size_t feed = body.find('\n', from);
        if (feed == std::string_view::npos) return body.size();
        uint64_t last = feed;
        if (last > 0 && body[last - 1] == '\r') --last;
        if (last == 0 || body[last - 1] != '\\') return feed + 1;
        from = feed + 1;
    }
}

}  // namespace

uint64_t DirectiveLines::add(std::string_view body, uint64_t line_start, std::string_view word, uint32_t nesting) {
    const uint64_t end = directiveEnd(body, line_start);
    directives_.push_back({line_start, end, word == "define"});
    trackConditional(word, nesting);
    return end;
}

void DirectiveLines::trackConditional(std::string_view word, uint32_t nesting) {
    if (word == "if" || word == "ifdef" || word == "ifndef") {
        conditionals_.push_back(nesting);
    } else if (conditionals_.empty()) {
        return;  // an #else or #endif of a conditional the body does not open
    } else if (word == "else" || word == "elif" || word == "elifdef" || word == "elifndef") {
        if (skipped_from_ == 0 && nesting != conditionals_.back()) skipped_from_ = conditionals_.size();
    } else if (word == "endif") {
        if (skipped_from_ == conditionals_.size()) skipped_from_ = 0;
        conditionals_.pop_back();
    }
}

const DirectiveLines::Directive* DirectiveLines::at(uint64_t position) const {
    auto after = std::ranges::upper_bound(directives_, position, {}, &Directive::start);
    if (after == directives_.begin()) return nullptr;
    const Directive& directive = *(after - 1);
    return position < directive.end ? &directive : nullptr;
}

}  // namespace prask
