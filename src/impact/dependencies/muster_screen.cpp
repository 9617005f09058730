/*
 * Builds screens that search a text for many patterns at once. Patterns are compiled into an
 * immutable muster, then a fresh scratch is paired with it to make a screen. One entry point
 * compiles on each call; the other keeps compiled musters in a list under a mutex and shares them
 * between screens. Failures, exhausted memory included, come back as errors.
 */
#include "impact/dependencies/muster_screen.h"

#include <algorithm>
#include <new>
#include <vector>

#include "search/muster.h"

namespace prask {
namespace {

// Shares ownership of the muster, so a screen may outlive the SharedMusterScreens that made it,
// but not the pattern texts.
class MusterScreen final : public PatternScreen {
public:
    MusterScreen(std::shared_ptr<const Muster> muster, MusterScratch scratch)
        : muster_(std::move(muster)), scratch_(std::move(scratch)) {}

    void whichOccur(std::string_view text, std::vector<bool>& occurs, std::span<const uint64_t> skipped) override {
        findOccurringPatterns(*muster_, scratch_, text, occurs, skipped);
    }

private:
    std::shared_ptr<const Muster> muster_;
    MusterScratch scratch_;
};

// The muster's matchers point into the pattern texts, which the caller keeps
// for as long as it uses a screen over them.
Result<std::shared_ptr<const Muster>> compileMuster(std::span<const std::string> patterns) {
    std::vector<MatcherOptions> options(patterns.size());
    for (size_t i = 0; i < patterns.size(); ++i) {
        options[i].pattern = patterns[i];
        options[i].unicode = true;
    }
    auto muster = buildMuster(options);
    if (!muster) return std::unexpected(muster.error());
    return std::make_shared<const Muster>(std::move(*muster));
}

Result<std::unique_ptr<PatternScreen>> screenOver(std::shared_ptr<const Muster> muster) {
    auto scratch = createMusterScratch(*muster);
    if (!scratch) return std::unexpected(scratch.error());
    return std::unique_ptr<PatternScreen>(std::make_unique<MusterScreen>(std::move(muster), std::move(*scratch)));
}

}  // namespace

Result<std::unique_ptr<PatternScreen>> buildMusterScreen(std::span<const std::string> patterns) {
    try {
        auto muster = compileMuster(patterns);
        if (!muster) return std::unexpected(muster.error());
        return screenOver(std::move(*muster));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

Result<std::unique_ptr<PatternScreen>> SharedMusterScreens::screen(std::span<const std::string> patterns) {
    try {
        std::shared_ptr<const Muster> muster;
        {
            // Compiled under the lock: a worker that asks for a list being
            // compiled waits for it rather than compiling it again.
            const std::lock_guard lock(mutex_);
            // Compares address and count, not text: an equal list stored elsewhere is compiled
            // again.
            auto known = std::ranges::find_if(compiled_, [&](const Compiled& compiled) {
                return compiled.patterns == patterns.data() && compiled.count == patterns.size();
            });
            if (known == compiled_.end()) {
                // A returned error is kept as well, so later calls for this list get it without
                // compiling again; a thrown bad_alloc adds no entry.
                compiled_.push_back({patterns.data(), patterns.size(), compileMuster(patterns)});
                known = compiled_.end() - 1;
            }
            if (!known->muster) return std::unexpected(known->muster.error());
            // Taking a share here lets the scratch be made after the lock is released, when
            // another worker's push_back may move the entries.
            muster = *known->muster;
        }
        return screenOver(std::move(muster));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace prask
