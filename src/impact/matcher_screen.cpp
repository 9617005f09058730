/*
 * Compiles each pattern into a matcher with a scratch of its own, then answers for a text which
 * patterns occur in it. The two vectors run in step: index i is the i-th pattern in both, and in
 * the result. The screen owns the matchers and frees them in its destructor.
 */
#include "impact/matcher_screen.h"

#include <new>
#include <vector>

#include "pattern/matcher_builder.h"
#include "search/match_entry.h"
#include "search/search_scratch.h"

namespace prask {
namespace {

class MatcherScreen final : public PatternScreen {
public:
    ~MatcherScreen() override {
        for (CompiledMatcher& matcher : matchers_) freeMatcher(matcher);
    }

    Error add(const std::string& pattern) {
        MatcherOptions options;
        options.pattern = pattern;
        options.unicode = true;
        auto matcher = buildMatcher(options);
        if (!matcher) return matcher.error();
        // Stored before its scratch is made, so that if createScratch fails the destructor still
        // frees this matcher.
        matchers_.push_back(std::move(*matcher));
        auto scratch = createScratch(std::pmr::new_delete_resource(), matchers_.back());
        if (!scratch) return scratch.error();
        scratches_.push_back(std::move(*scratch));
        return Error::None;
    }

    void whichOccur(std::string_view text, std::vector<bool>& occurs) override {
        // Drops what an earlier call left in the caller's vector and fits it to the pattern count.
        occurs.assign(matchers_.size(), false);
        for (size_t i = 0; i < matchers_.size(); ++i) occurs[i] = containsMatch(matchers_[i], text, scratches_[i]);
    }

private:
    std::vector<CompiledMatcher> matchers_;
    std::vector<SearchScratch> scratches_;
};

}  // namespace

Result<std::unique_ptr<PatternScreen>> buildMatcherScreen(std::span<const std::string> patterns) {
    try {
        auto screen = std::make_unique<MatcherScreen>();
        for (const std::string& pattern : patterns) {
            // Returning here destroys the half-built screen, which frees the matchers added so
            // far.
            if (Error e = screen->add(pattern); e != Error::None) return std::unexpected(e);
        }
        return std::unique_ptr<PatternScreen>(std::move(screen));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace prask
