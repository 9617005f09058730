/*
 * Finds what a seed definition leans on and where those names are defined. The seed text is
 * masked, its locals are collected, and of the used names left over the bare ones become word
 * patterns for one screen; a walk over the candidate files then records their definition lines.
 * Names, patterns, occurrence flags and searches share one index, so their order must stay the
 * same throughout. The used names, bare or not, go with the searches to selectDependencies, which
 * builds the result.
 */
#include "impact/dependency_scan.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "impact/dependency_sources.h"
#include "impact/masked_definitions.h"
#include "impact/source_mask.h"
#include "impact/used_names.h"
#include "pattern/text/pattern_rewrite.h"

namespace prask {
namespace {

struct BareNames {
    std::vector<std::string_view> names;
    std::vector<std::string> patterns;  // \bname\b, in the same order
};

// Names come in order of first appearance, so past kMaxDependencyPatterns the later bare ones get
// no pattern and no search. A failed escape fails the whole call.
Result<BareNames> bareNamePatterns(std::span<const UsedName> used) {
    BareNames bare;
    for (const UsedName& name : used) {
        if (name.reach != Reach::Bare) continue;
        if (bare.names.size() == kMaxDependencyPatterns) break;
        auto escaped = escapeRegexLiteral(name.name);
        if (!escaped) return std::unexpected(escaped.error());
        bare.names.push_back(name.name);
        bare.patterns.push_back("\\b" + *escaped + "\\b");
    }
    return bare;
}

// Walks the candidates nearest first, recording definition lines of the names
// until every name is settled. A body lasts only until the next is fetched:
// the lines recorded are copied.
void searchDefinitions(Arena& arena, const SourceBodies& source_bodies, std::span<const std::string_view> paths,
                       uint32_t seed_document, bool markup, std::span<const uint32_t> candidates,
                       std::span<const std::string_view> names, PatternScreen& screen,
                       std::vector<NameSearch>& searches) {
    size_t unsettled = names.size();
    std::vector<bool> occurs(names.size());
    std::string masking;  // one buffer for every candidate
    for (uint32_t document : candidates) {
        const std::string_view body = source_bodies[document];
        // A first test on the raw body: a file in which no pattern occurs is neither masked nor
        // split into lines. Hits inside strings or comments pass here and drop out below, where
        // masked lines are screened.
        screen.whichOccur(body, occurs);
        if (std::none_of(occurs.begin(), occurs.end(), [](bool b) { return b; })) continue;
        if (masking.size() < body.size()) masking.resize(body.size());
        const std::string_view masked = maskSource(masking.data(), body, markup);
        MaskedDefinitions definitions(masked);
        for (NameSearch& search : searches) search.seen_here = false;
        uint32_t number = 1;
        for (size_t start = 0; start < masked.size(); ++number) {
            const size_t end = std::min(masked.find('\n', start), masked.size());
            const std::string_view line = masked.substr(start, end - start);
            screen.whichOccur(line, occurs);
            for (size_t p = 0; p < names.size(); ++p) {
                NameSearch& search = searches[p];
                // The definition test comes last, so it runs only for a name that occurs on this
                // line and still needs a hit.
                if (!occurs[p] || search.settled || search.seen_here || !definitions.defines(start, line, names[p])) {
                    continue;
                }
                // Offsets found in the masked text cut the line from the raw body, which relies on
                // masking to keep byte positions; the recorded text thus keeps its strings and
                // comments.
                const DefinitionHit hit{arena.copy(body.substr(start, end - start)), document, number, true};
                // The count falls only when record returns true; with three names, the third true
                // ends the walk and later files stay unread.
                if (search.record(hit, paths[document], document == seed_document) && --unsettled == 0) return;
            }
            start = end + 1;
        }
    }
}

}  // namespace

Result<DependencyResult> findDependencies(Arena& arena, const SourceBodies& source_bodies,
                                          std::span<const std::string_view> paths, uint32_t seed_document,
                                          std::string_view seed_text, std::string_view symbol,
                                          const PatternScreenBuilder& build_screen) {
    if (seed_text.empty()) return DependencyResult{};
    try {
        const bool markup = isMarkupPath(paths[seed_document]);
        // Kept in the arena because the used names are views into this masked text and are still
        // read during selection.
        const std::string_view masked_seed = maskSource(arena.allocateBytes(seed_text.size()), seed_text, markup);
        LocalNames locals(&arena);
        if (Error e = collectLocalNames(masked_seed, locals); e != Error::None) return std::unexpected(e);
        std::pmr::vector<UsedName> used(&arena);
        if (Error e = collectUsedNames(masked_seed, symbol, locals, used); e != Error::None) {
            return std::unexpected(e);
        }
        auto bare = bareNamePatterns(used);
        if (!bare) return std::unexpected(bare.error());
        std::vector<NameSearch> searches(bare->names.size());
        if (!bare->names.empty()) {
            auto screen = build_screen(bare->patterns);
            if (!screen) return std::unexpected(screen.error());
            const std::vector<std::string_view> import_lines = importLines(source_bodies[seed_document], bare->names);
            // Copied before the walk below fetches other bodies, since the seed's body lasts only
            // until then.
            for (size_t p = 0; p < searches.size(); ++p) searches[p].import_line = arena.copy(import_lines[p]);
            const std::vector<uint32_t> candidates = dependencyCandidates(source_bodies, paths, seed_document);
            searchDefinitions(arena, source_bodies, paths, seed_document, markup, candidates, bare->names, **screen,
                              searches);
        }
        MaskedDocuments documents(arena, source_bodies, markup);
        return selectDependencies(arena, used, searches, paths, documents, seed_document);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace prask
