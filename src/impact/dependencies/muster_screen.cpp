#include "impact/dependencies/muster_screen.h"

#include <new>
#include <vector>

#include "search/muster.h"

namespace prask {
namespace {

class MusterScreen final : public PatternScreen {
public:
    MusterScreen(Muster muster, MusterScratch scratch) : muster_(std::move(muster)), scratch_(std::move(scratch)) {}

    void whichOccur(std::string_view text, std::vector<bool>& occurs, std::span<const uint64_t> skipped) override {
        findOccurringPatterns(muster_, scratch_, text, occurs, skipped);
    }

private:
    Muster muster_;
    MusterScratch scratch_;
};

}  // namespace

Result<std::unique_ptr<PatternScreen>> buildMusterScreen(std::span<const std::string> patterns) {
    try {
        // The muster's matchers point into the pattern texts, which the
        // caller keeps for as long as it uses the screen.
        std::vector<MatcherOptions> options(patterns.size());
        for (size_t i = 0; i < patterns.size(); ++i) {
            options[i].pattern = patterns[i];
            options[i].unicode = true;
        }
        auto muster = buildMuster(options);
        if (!muster) return std::unexpected(muster.error());
        auto scratch = createMusterScratch(*muster);
        if (!scratch) return std::unexpected(scratch.error());
        return std::unique_ptr<PatternScreen>(std::make_unique<MusterScreen>(std::move(*muster), std::move(*scratch)));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace prask
