// This room, neighbours/, finds the files near the seed by other evidence than its name: the second hop
// (ripple) and compression twins.
//
// The second hop: source files that call one of the distinctive units that
// use the seed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/dependencies/pattern_screen.h"
#include "impact/neighbours/ripple_names.h"
#include "impact/report/dependent_ranking.h"
#include "impact/report/impact_report.h"

namespace prask {

// What the search of one file found: the index of the first name it calls
// (RippleSearch::kNoCall when none, or when the file was not searched), and
// whether the file is generated, which ranks its row after authored ones.
struct RippleAnswer {
    int8_t call = -1;  // RippleSearch::kNoCall
    bool generated = false;
};

struct RippleResult {
    std::vector<RippleRow> rows;  // at most 20: authored files, then generated ones, each in document order
    uint64_t found = 0;           // every calling file
};

// One second-hop search, set up once and then asked file by file, from as
// many threads as hold a screen of their own.
class RippleSearch {
public:
    static constexpr int8_t kNoCall = -1;

    // Picks the names (rippleNames) and their call patterns "name (".
    static Result<RippleSearch> plan(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                     std::string_view extension);

    // No names: no file is searched.
    bool empty() const { return chosen_.names.empty(); }

    Result<std::unique_ptr<PatternScreen>> screen(const PatternScreenBuilder& build_screen) const {
        return build_screen(patterns_);
    }
    const std::vector<std::string>& patterns() const { return patterns_; }

    // Source files of the extension (any when empty) that no kept row names.
    bool searches(uint32_t document, std::string_view path) const;

    // The first name whose call occurs in `body`, the file at `path`, and
    // whether that file is generated. A definition, prototype or
    // declaration of the name is no call (holdsCall).
    RippleAnswer firstCall(PatternScreen& screen, std::vector<bool>& occurs, std::string_view body,
                           std::string_view path) const;

    // The result from the answers of every document.
    RippleResult gather(std::span<const RippleAnswer> answers) const;

private:
    RippleNames chosen_;
    std::vector<std::string> patterns_;
    std::string_view extension_;
};

// Searches every source file of `extension` (any when empty) that no kept
// dependent row names for a call "name (" of the names rippleNames picks.
Result<RippleResult> findRipple(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                std::string_view extension, const PatternScreenBuilder& build_screen);

}  // namespace prask
