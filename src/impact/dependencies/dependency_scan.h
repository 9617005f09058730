// This room, dependencies/, finds what the seed's body uses and where each name is defined: the names, the
// candidate files, their screens, the definition lines and the choice among definers.
//
// What the seed's own body leans on and where each name is defined, found
// from the bytes of the corpus alone.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "common/error.h"
#include "impact/dependencies/dependency_select.h"
#include "impact/dependencies/definition_reach.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/dependencies/nearest_order.h"
#include "impact/dependencies/pattern_screen.h"
#include "impact/dependencies/source_bodies.h"
#include "impact/dependencies/used_names.h"
#include "impact/languages/language_profile.h"
#include "impact/units/enclosing_unit.h"

namespace prask {

// A bare name's first defining line in one candidate file.
struct FileDefinition {
    uint32_t pattern = 0;  // the name's index among the searched names
    uint32_t line = 0;     // 1-based
    std::string text;      // the unmasked line without its '\n': the body may be gone when it is recorded
    // A macro or a `static` of a source file that does not include the seed's
    // file: only the seed's file, or one that includes it, reaches it.
    bool kept_to_file = false;
    // Where the language looks bare names up through the owners around
    // them: how far out from the seed's owners it lies, and whether it lies
    // in their whole nesting (scope_nesting.h).
    size_t distance = 0;
    bool nested = false;
};

// What searching one file needs of its own, kept from file to file.
struct FileSearchScratch {
    std::string masking;
    std::vector<bool> in_file;
    std::vector<bool> in_line;
    std::vector<bool> defined;
    std::vector<size_t> line_starts;
};

// The scan for one seed, in three steps. Preparing reads the seed: its
// parameters, locals and used names, the seed file's import lines, and which
// files are candidates. Each candidate is then searched on its own, on any
// thread and in any order, for the first defining line of each name; and the
// findings are recorded candidate by candidate nearest first, which settles
// names as one walk nearest-first would, until every name is settled. A
// candidate that defines none of the names changes nothing, so only those
// that do need recording. The rows come last.
class DependencySearch {
public:
    // `source_bodies` holds each document's body when it is source, else an
    // empty text; `seed_text` is the chosen definition's unit inside the body
    // of `seed_document`. What the search keeps lives in `arena`.
    static Result<DependencySearch> prepare(Arena& arena, const SourceBodies& source_bodies,
                                            std::span<const std::string_view> paths, uint32_t seed_document,
                                            std::string_view seed_text, std::string_view symbol);

    // The patterns of the searched names (\bname\b); a screen over them finds
    // which occur in a text. Empty when no bare name is searched.
    const std::vector<std::string>& patterns() const { return patterns_; }
    // Whether some name is still unsettled, so that candidates are searched.
    bool searching() const { return unsettled_ > 0; }

    // The first defining line of each name in one candidate's body (the
    // body of `document`), by ascending line and, within a line, name;
    // none of the names whose bit is set in `skipped` (bit p: name p).
    // `screen` is built from patterns() and, like `scratch`, serves one
    // thread. Throws std::bad_alloc.
    std::vector<FileDefinition> searchFile(PatternScreen& screen, std::string_view body, uint32_t document,
                                           const LanguageProfile& language, FileSearchScratch& scratch,
                                           uint64_t skipped = 0) const;
    // The settled names, bit p for name p: record() passes over whatever a
    // later candidate defines of them.
    uint64_t settledNames() const;
    // The document's place among the candidates, which sort nearest first by
    // it; none when it is no candidate (it has no source body, or the path
    // is not one the search looks in).
    std::optional<NearestOrder::Key> candidateKey(const SourceBodies& source_bodies, uint32_t document) const {
        if (!source_bodies.has(document) || !filter_.admits(paths_[document])) return std::nullopt;
        return order_.keyOf(document);
    }
    // The candidates among the documents with a source body, nearest first.
    std::vector<uint32_t> candidates(const SourceBodies& source_bodies) const {
        return dependencyCandidates(source_bodies, paths_, filter_, order_);
    }
    // Records a candidate's definitions; candidates come nearest first (as
    // sortNearestFirst orders them). A name found under one project root is
    // settled before the files of the root that encloses it are recorded.
    // Returns whether every name is settled now.
    bool record(uint32_t document, std::span<const FileDefinition> definitions);

    // The rows: bare names as recorded, members looked up in the seed's file
    // or in the loaded file a module alias imports.
    Result<DependencyResult> finish(Arena& arena, const SourceBodies& source_bodies);

private:
    DependencySearch(Arena& arena, std::span<const std::string_view> paths)
        : arena_(&arena), paths_(paths), used_(&arena) {}

    // Finds, per name, the first file-scope line of the seed's own C file
    // that declares it through a macro (`static DEFINE_SPINLOCK(lock);`):
    // where the file defines the name in no other way, it is defined there.
    void findMacroDeclared(std::string_view seed_body);

    Arena* arena_;
    std::span<const std::string_view> paths_;
    uint32_t seed_document_ = 0;
    std::optional<UnitRange> seed_range_;  // the seed's text in its file's body
    bool markup_ = false;
    CandidateFilter filter_;
    NearestOrder order_;
    size_t tier_ = 0;  // the project root of the candidates recorded last
    std::pmr::vector<UsedName> used_;
    std::vector<std::string_view> names_;  // the bare names searched, in order
    std::vector<bool> called_;             // per name: its first use calls it
    std::vector<bool> qualifies_;          // per name: a use of it heads a `name::` path
    std::vector<bool> tagged_;             // per name, in C: it follows `struct`, `union` or `enum`
    std::vector<bool> predeclared_;        // per name: the seed's language predeclares it
    // The seed's bare names never reach a member (a field, a method), and
    // its member accesses reach members alone (in C fields).
    bool members_unreachable_ = false;
    std::vector<std::string> patterns_;
    std::vector<NameSearch> searches_;  // one per name
    // Per name, what the definitions in files apart from the seed's (a
    // test's, another platform's) would give: the row where no definition
    // the body reaches is found.
    std::vector<NameSearch> unreachable_;
    ApartFiles apart_files_;
    std::vector<DefinitionHit> macro_declared_;  // per name, in a C seed's file
    std::vector<std::string_view> seed_nesting_;  // the owners around the seed, where they scope bare names
    size_t unsettled_ = 0;
};

// The whole scan on the calling thread: bare names are searched in the
// seed's project files of its extension, nearest first, until each is
// settled; member accesses in the seed's file or in the loaded file a module
// alias imports. Texts of the rows live in `arena`.
Result<DependencyResult> findDependencies(Arena& arena, const SourceBodies& source_bodies,
                                          std::span<const std::string_view> paths, uint32_t seed_document,
                                          std::string_view seed_text, std::string_view symbol,
                                          const PatternScreenBuilder& build_screen);

}  // namespace prask
