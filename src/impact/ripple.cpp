/*
 * Finds the files that call a unit which uses the seed. The names picked from the kept rows become
 * one call pattern each, a single screen is built for all of them, and every eligible body is run
 * through it once. A file yields at most one row, under the first name that occurs.
 */
#include "impact/ripple.h"

#include <algorithm>
#include <new>
#include <string>

#include "impact/file_class.h"
#include "impact/ripple_names.h"
#include "pattern/pattern_rewrite.h"

namespace prask {

Result<RippleResult> findRipple(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                std::string_view extension, const PatternScreenBuilder& build_screen) {
    try {
        const RippleNames chosen = rippleNames(kept_rows, symbol);
        RippleResult result;
        // Without names there is nothing to search for, so no screen is built.
        if (chosen.names.empty()) return result;
        std::vector<std::string> patterns;
        for (std::string_view name : chosen.names) {
            auto escaped = escapeRegexLiteral(name);
            if (!escaped) return std::unexpected(escaped.error());
            // The name "load" becomes \bload\s*\( and matches "load (" but not "reload(". One
            // pattern is pushed per name, so both lists share their indexes.
            patterns.push_back("\\b" + *escaped + "\\s*\\(");
        }
        auto screen = build_screen(patterns);
        if (!screen) return std::unexpected(screen.error());
        std::vector<bool> occurs(patterns.size());
        for (uint32_t document = 0; document < bodies.size(); ++document) {
            // The flags may cover fewer files than `bodies`; a document past their end counts as
            // no dependent.
            const bool dependent = document < chosen.dependent_files.size() && chosen.dependent_files[document];
            if (dependent || !paths[document].ends_with(extension) || !isSourcePath(paths[document])) continue;
            (*screen)->whichOccur(bodies[document], occurs);
            const auto first = std::find(occurs.begin(), occurs.end(), true);
            if (first == occurs.end()) continue;
            ++result.found;
            // Files past the cap still raise `found`, so the search goes on to the last document.
            if (result.rows.size() < kMaxRippleRows) {
                result.rows.push_back({chosen.names[static_cast<size_t>(first - occurs.begin())], document});
            }
        }
        return result;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace prask
