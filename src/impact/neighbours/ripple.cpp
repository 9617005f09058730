#include "impact/neighbours/ripple.h"

#include <algorithm>
#include <new>

#include "impact/files/file_class.h"
#include "impact/files/generated_header.h"
#include "impact/neighbours/call_sites.h"
#include "pattern/text/pattern_rewrite.h"

namespace prask {

Result<RippleSearch> RippleSearch::plan(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                        std::string_view extension) {
    try {
        RippleSearch search;
        search.chosen_ = rippleNames(kept_rows, symbol);
        search.extension_ = extension;
        for (std::string_view name : search.chosen_.names) {
            auto escaped = escapeRegexLiteral(name);
            if (!escaped) return std::unexpected(escaped.error());
            search.patterns_.push_back("\\b" + *escaped + "\\s*\\(");
        }
        return search;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

bool RippleSearch::searches(uint32_t document, std::string_view path) const {
    if (empty()) return false;
    const bool dependent = document < chosen_.dependent_files.size() && chosen_.dependent_files[document];
    return !dependent && path.ends_with(extension_) && isSourcePath(path);
}

RippleAnswer RippleSearch::firstCall(PatternScreen& screen, std::vector<bool>& occurs, std::string_view body,
                                     std::string_view path) const {
    occurs.resize(patterns_.size());
    screen.whichOccur(body, occurs);
    const LanguageProfile& language = profileOf(path);
    for (size_t i = 0; i < occurs.size(); ++i) {
        if (occurs[i] && holdsCall(body, chosen_.names[i], language)) {
            return {static_cast<int8_t>(i), isGeneratedPath(path) || hasGeneratedHeader(body)};
        }
    }
    return {};
}

RippleResult RippleSearch::gather(std::span<const RippleAnswer> answers) const {
    RippleResult result;
    // Authored callers first, then generated ones.
    for (const bool generated : {false, true}) {
        for (uint32_t document = 0; document < answers.size(); ++document) {
            const RippleAnswer answer = answers[document];
            if (answer.call == kNoCall || answer.generated != generated) continue;
            ++result.found;
            if (result.rows.size() < kMaxRippleRows) {
                result.rows.push_back({chosen_.names[static_cast<size_t>(answer.call)], document});
            }
        }
    }
    return result;
}

Result<RippleResult> findRipple(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                std::string_view extension, const PatternScreenBuilder& build_screen) {
    try {
        Result<RippleSearch> search = RippleSearch::plan(kept_rows, symbol, extension);
        if (!search) return std::unexpected(search.error());
        if (search->empty()) return RippleResult{};
        auto screen = search->screen(build_screen);
        if (!screen) return std::unexpected(screen.error());
        std::vector<RippleAnswer> answers(bodies.size());
        std::vector<bool> occurs;
        for (uint32_t document = 0; document < bodies.size(); ++document) {
            if (search->searches(document, paths[document])) {
                answers[document] = search->firstCall(**screen, occurs, bodies[document], paths[document]);
            }
        }
        return search->gather(answers);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace prask
