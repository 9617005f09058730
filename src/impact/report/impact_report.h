// This room, report/, holds the report and its writers (text, JSON, the run summary, the row budget) and
// the dependents' ranking; it knows nothing of how rows were found.
//
// The impact radius of one symbol, as the analysis leaves it for the writers.
// Rows name their file by document index into the corpus lists; every text a
// row holds lives in the report's arena or is a fixed string.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "common/error.h"
#include "impact/report/dependent_ranking.h"

namespace prask {

enum class SymbolKind : uint8_t { Function = 0, Type = 1, Value = 2, Unknown = 3 };

// "function", "type", "value" or "unknown".
std::string_view symbolKindName(SymbolKind kind);

// How a dependent row uses the seed: "def", else "str", else "use".
std::string_view dependentUseName(const DependentRow& row);

// Where a definition stands, which orders the seeds: a definition at file
// scope, in a namespace or in a type's body before an alias of an import
// (`const X = require('x')`) before a local in a function's body.
enum class SiteStanding : uint8_t { Scope = 0, ImportAlias = 1, Local = 2 };

// What a definition defines, which orders seeds of one standing: a type, a
// function or anything else before a constructor defined outside its class
// (`Queue::Queue(int n)`, after `class Queue`), before a method a type's
// body declares without a body (an interface's `Close() error`, after the
// methods that have one), and before a field of a type's body (`off_t
// data_size;`, after a method `data_size()`).
enum class SiteRole : uint8_t { Definition = 0, OutOfClassConstructor = 1, Declaration = 2, Field = 3 };

struct DefinitionSite {
    uint32_t document;
    uint32_t line;  // 1-based
    uint8_t generated;
    SiteStanding standing = SiteStanding::Scope;
    SiteRole role = SiteRole::Definition;
};

// An identifier the seed's own body leans on, where it is defined.
struct DependencyRow {
    std::string_view name;
    uint32_t document;
    uint32_t line;
};

// A file two hops away: it uses the unit `via`, which uses the seed.
struct RippleRow {
    std::string_view via;
    uint32_t document;
};

// A file whose text is compression kin of the seed's file.
struct TwinRow {
    double distance;  // 0.0 to the twin threshold
    uint32_t document;
};

// A mention of the seed in a comment or in a file that is not source.
struct CommentRow {
    std::string_view text;  // the hit's line, trimmed of blanks, CR and LF
    uint32_t document;
    uint32_t line;
};

struct ImpactReport {
    std::unique_ptr<Arena> arena = std::make_unique<Arena>();
    std::string_view symbol;
    std::vector<DefinitionSite> definition_sites;  // authored before generated, capped
    std::vector<DependentRow> dependents;          // ranked, capped
    std::vector<DependencyRow> dependencies;
    std::vector<TwinRow> twins;     // nearest first, capped
    std::vector<RippleRow> ripple;  // document order, capped
    std::vector<CommentRow> comments;  // document order, capped
    uint64_t files = 0;
    uint64_t files_with_symbol = 0;
    uint64_t dependents_found = 0;
    uint64_t dependencies_found = 0;
    uint64_t comments_found = 0;
    uint64_t twins_found = 0;
    uint64_t ripple_found = 0;
    uint64_t omitted = 0;  // what the caps left out, over all sections
    bool short_name = false;
    std::vector<std::string_view> notes;  // in the order they were added
    SymbolKind kind = SymbolKind::Unknown;
};

// What one run of the prask verb says about itself on the diagnostics channel.
struct VerbRunSummary {
    std::string_view symbol;
    std::string_view kind;
    uint64_t files = 0;
    uint64_t files_with_symbol = 0;
    uint64_t dependents = 0;
    uint64_t dependencies = 0;
    uint64_t twins = 0;
    uint64_t ripple = 0;
    uint64_t comments = 0;
    uint64_t omitted = 0;  // the report's, plus the rows the budget kept out
    double load_ms = 0;
    double compute_ms = 0;
};

}  // namespace prask
