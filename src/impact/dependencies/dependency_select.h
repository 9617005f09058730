// The dependency scan's bookkeeping per searched name, and how its findings
// become rows: which definitions are trusted, which defining lines are really
// imports of loaded files, and where member accesses lead.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "common/error.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/dependencies/used_names.h"
#include "impact/report/impact_report.h"

namespace prask {

inline constexpr size_t kMaxDependencyPatterns = 64;
inline constexpr size_t kMaxDependencyRows = 24;
// A name defined in this many files and imported by none is too common to place.
inline constexpr uint16_t kCommonDefinerCount = 4;

struct DefinitionHit {
    std::string_view line_text;  // the unmasked line, without its '\n'
    uint32_t document = 0;
    uint32_t line = 0;  // 1-based
    bool found = false;
};

// What the search knows of one bare name.
struct NameSearch {
    std::string_view import_line;  // the seed file's first import line naming it, or empty
    std::string_view required_from;  // the module a destructured require binds it from, or empty
    DefinitionHit hit;
    uint16_t import_score = 0;
    uint16_t definer_count = 0;
    bool settled = false;
    bool seen_here = false;  // already defined in the current file
    bool called = false;     // its first use calls it
    bool module = false;     // the seed's file imports it as a module: no namesake is it
    bool hit_takes_parameters = false;
    bool hit_named = false;  // the hit's file is one the seed's include or import lines load
    // How far out from the seed's owners the hit lies (scope_nesting.h);
    // a hit in the seed's whole nesting is placed however common the name.
    size_t hit_distance = 0;
    bool hit_nested = false;

    // Counts a definition in the file at `path`; a later one replaces the hit
    // only when its path shares strictly more tokens with the import line,
    // or as many and it lies nearer the seed's owners (`distance`, with
    // `nested` where it lies in the whole nesting), or as near and, for a
    // called name, it takes parameters where the hit does not (`def
    // load_record(` over `load_record = make_loader()`).
    // Returns whether the name is settled now: defined in the seed's own file,
    // or found in too many files with no import to choose by. `named`: the
    // seed's include or import lines load the file (NearestOrder::includes).
    bool record(const DefinitionHit& definition, std::string_view path, bool in_seed_file,
                std::string_view name = {}, bool named = false, size_t distance = 0, bool nested = false);
    // Counts a definition that is no hit (one the body cannot reach);
    // returns whether the name is settled now, as record() does.
    bool countDefiner();
};

struct DependencyResult {
    std::vector<DependencyRow> rows;  // at most kMaxDependencyRows, in order of use
    uint64_t found = 0;
};

// Turns the searches (one per bare name, in order, of the first
// kMaxDependencyPatterns) into rows; members are looked up in the masked seed
// file, or in the loaded file that a module alias imports. With
// `members_only` (where a bare name reaches no member) a receiver's member
// row lies on a member (C's a field); one whose qualifier's type the body
// declares lies in that type's block, and one of `this` or `self` in the
// block of the record around `seed_at`, the seed's offset in its file, where
// one holds it. A module's own name gets no row, though its alias leads its
// members. Past the cap, the names the seed's text (`seed_size` bytes from
// `seed_at`) defines for itself come first, then calls of its file's own
// functions, then other calls, then the rest.
Result<DependencyResult> selectDependencies(Arena& arena, std::span<const UsedName> used,
                                            std::span<const NameSearch> searches,
                                            std::span<const std::string_view> paths, MaskedDocuments& documents,
                                            uint32_t seed_document, bool members_only = false,
                                            std::optional<size_t> seed_at = std::nullopt, size_t seed_size = 0);

}  // namespace prask
