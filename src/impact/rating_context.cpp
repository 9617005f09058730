#include "impact/rating_context.h"

namespace prask {

Result<EnclosingUnits*> BodyPlaces::units() {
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

}  // namespace prask
