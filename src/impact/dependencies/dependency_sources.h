// Where the dependency scan looks and how it weighs what it finds: the seed's
// project and language, the seed file's import lines, quoted import paths, and
// masked copies of the files that member accesses point into.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "common/path.h"
#include "impact/dependencies/source_bodies.h"
#include "impact/languages/language_profile.h"

namespace prask {

// The path's extension is one of the markup ones ("tsx", "vue", "html", ...),
// whose files are masked with their tags in mind.
bool isMarkupPath(std::string_view path);

class NearestOrder;

// Whether the path ends with the seed's extension, or with one its language
// groups with it (C's `.c` and `.h`); any path does for an empty extension.
bool sharesLanguage(std::string_view path, std::string_view seed_extension);

// Which paths the dependency scan searches: those under the seed's outermost
// project root (projectRoots) that share its extension; C's and C++'s sources and headers count as
// one extension (.c and .h; .cc, .cpp, .cxx, .hpp and .h); where a package is its folder, those of the seed's
// folder; none in a copy folder of the seed's language (tools/) unless the seed lies in one.
struct CandidateFilter {
    std::string_view root;
    std::string_view extension;
    std::optional<std::string_view> package;  // the seed's folder, where a package is its folder (Go)
    std::span<const std::string_view> copies;  // the copy folders the candidates lie outside

    bool admits(std::string_view path) const;
};
CandidateFilter candidateFilter(std::string_view root, std::string_view seed_path);


// Whether the path lies in one of the folders, each of one or more
// components, '*' any one (`arch/*/boot`), at any depth.
bool inFolders(std::string_view path, std::span<const std::string_view> folders);

// The documents with a source body that the filter admits, nearest first.
std::vector<uint32_t> dependencyCandidates(const SourceBodies& source_bodies,
                                           std::span<const std::string_view> paths, const CandidateFilter& filter,
                                           const NearestOrder& order);

// The import and include lines of a body ("import", "from", "use", ... first;
// C's `#include` too), trimmed of blanks.
std::vector<std::string_view> importLinesOf(std::string_view body, const LanguageProfile& language);

// For each name, the first import line ("import", "from", "use", ... first)
// of `body`, trimmed of blanks, that holds it as a whole word; empty when none.
std::vector<std::string_view> importLines(std::string_view body, std::span<const std::string_view> names,
                                          const LanguageProfile& language);

// How many tokens of the import line are also tokens of the path; short
// tokens, import or declaration keywords and a quoted path's extension do
// not count.
uint16_t importScore(std::string_view import_line, std::string_view path);

// The quoted path of a defining line that imports ("import", "require",
// "include" or "use" as a whole word, then the first quoted text).
std::optional<std::string_view> quotedImportPath(std::string_view line);

// `quoted` resolved against the directory of `from_path`: "." and empty
// components dropped, ".." climbs; none when it climbs above the directory,
// grows past 1 KiB or comes out empty.
std::optional<std::string> resolveImportPath(std::string_view from_path, std::string_view quoted);

// Masked copies of documents, each made once and kept in the arena.
class MaskedDocuments {
public:
    MaskedDocuments(Arena& arena, const SourceBodies& source_bodies, std::span<const std::string_view> paths,
                    bool markup)
        : arena_(arena), source_bodies_(source_bodies), paths_(paths), markup_(markup) {}

    std::string_view masked(uint32_t document);
    const LanguageProfile& language(uint32_t document) const { return profileOf(paths_[document]); }

private:
    Arena& arena_;
    SourceBodies source_bodies_;
    std::span<const std::string_view> paths_;
    bool markup_;
    std::vector<std::optional<std::string_view>> masked_;
};

// The 1-based number of the first line of `masked` that defines `name`; 0 for
// none. For a call, a definition that takes parameters ('(' after the name)
// comes first, and for a use without a call one that takes none (a field,
// a variable); the first of either kind when there is none of the kind (a
// call through a field: `pool->process(m)`).
// With `members_only`, only a member's definition counts (C's `a->b` reaches
// a field, Go's `q.f` a field or a method); with `of_type`, only one in a
// block of that type's (TypeBlocks).
uint32_t firstDefinitionLine(std::string_view masked, const LanguageProfile& language, std::string_view name, bool called,
                             bool members_only = false, std::string_view of_type = {});

// Whether '(' follows the name's first whole-word occurrence on the line,
// blanks and type parameters aside (`compile<T extends S>(`): a function's
// definition, not a field's or a variable's.
bool takesParameters(std::string_view line, std::string_view name);

}  // namespace prask
