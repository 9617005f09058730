// This room, neighbours/, finds the files near the seed by other evidence than its name: the second hop
// (ripple) and compression twins.
//
// The second hop: source files of the seed's language that call one of the
// distinctive units that use the seed, and can reach the unit they call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "impact/dependencies/pattern_screen.h"
#include "impact/files/built_copies.h"
#include "impact/neighbours/ripple_names.h"
#include "impact/reach/file_imports.h"
#include "impact/reach/package_makers.h"
#include "impact/reach/passing_files.h"
#include "impact/reach/reach_judgement.h"
#include "impact/report/dependent_ranking.h"
#include "impact/report/impact_report.h"

namespace prask {

// What the search of one file found: the index of the first name it calls
// by the best reach (RippleSearch::kNoCall when none, or when the file was
// not searched), that reach, and whether the file is generated, which ranks
// its row after authored ones. A file that only may reach methods, where the
// language keeps such callers only while no file is known to reach the
// method, notes the names it may reach.
struct RippleAnswer {
    int8_t call = -1;  // RippleSearch::kNoCall
    Reachability reach = Reachability::Cannot;
    bool generated = false;
    // No call known to reach, but one on a value a method made (`p.Printer().Text(`)
    // or a field (`entity.PrivateKey.Decrypt(`): judged again once the methods
    // and structs of the file's package are read.
    bool typed_later = false;
    uint16_t may_methods = 0;  // bit i: name i, a method the file only may reach
    uint16_t occurring = 0;    // where typed later, bit i: the call pattern of name i occurs
    // Where typed later, the file's imports as the first judgement read them.
    std::shared_ptr<const FileImports> imports{};
};

struct RippleResult {
    std::vector<RippleRow> rows;  // at most 20: known callers, then those that may call; authored first in each
    uint64_t found = 0;           // every calling file listed before the cap
};

// The imports of a file that defines a unit, by its document; none when it loads nothing.
using DefinerImports = std::function<const FileImports*(uint32_t document)>;
// The body of a document, read on the planning thread; a body read again from
// disk stays valid only until the next call.
using DocumentBody = std::function<std::string_view(uint32_t document)>;

// One second-hop search, set up once and then asked file by file, from as
// many threads as hold a screen of their own.
class RippleSearch {
public:
    static constexpr int8_t kNoCall = -1;

    // Picks the names and units (rippleNames) and their call patterns, in
    // the call form of the language of `extension` (the seed's file's).
    // Where a method's language types a value by the call that made it, the
    // files of the method's package are read for what its functions make.
    // `passing` lists the files that pass names on.
    static Result<RippleSearch> plan(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                     std::string_view extension, std::span<const std::string_view> paths,
                                     const PassingFiles& passing, const DefinerImports& definer_imports,
                                     const DocumentBody& body_of);

    // No names: no file is searched.
    bool empty() const { return chosen_.names.empty(); }

    Result<std::unique_ptr<PatternScreen>> screen(const PatternScreenBuilder& build_screen) const {
        return build_screen(patterns_);
    }
    const std::vector<std::string>& patterns() const { return patterns_; }

    // Source files of the extension's language family (any when empty:
    // C's `.c` and `.h`, JavaScript's and TypeScript's endings) that no kept
    // row names, but built copies of sources the tree holds.
    bool searches(uint32_t document, std::string_view path) const;

    // The name whose call in `body`, the file at `path`, reaches its unit
    // best (known, then may, then the first name), and whether that file is
    // generated. A definition, prototype or declaration of the name is no
    // call (callsOf), nor is a call that cannot reach the unit.
    RippleAnswer firstCall(PatternScreen& screen, std::vector<bool>& occurs, std::string_view body,
                           std::string_view path) const;

    // The result from the answers of every document: known callers before
    // those that may call, authored before generated, then document order.
    // A file whose calls are typed later is judged again, with what the
    // methods of its package make (its folder's files of its language, read
    // through `body_of` and `paths`).
    RippleResult gather(std::span<RippleAnswer> answers, std::span<const std::string_view> paths = {},
                        const DocumentBody& body_of = {}) const;

private:
    // firstCall's judgement of the names `occurs` marks; `package_makers`:
    // what the methods of the file's package make, none when unread.
    // `packages`: what the package an import name binds makes, none when unread.
    // `file_imports`: the file's imports where read already, else read here.
    using ImportedPackages = std::function<const PackageMakers*(std::string_view name)>;
    RippleAnswer judge(const std::vector<bool>& occurs, std::string_view body, std::string_view path,
                       const PackageMakers* package_makers, const ImportedPackages* packages,
                       const FileImports* file_imports = nullptr) const;

    struct Unit {
        std::string_view path;
        UnitScope scope;
        const FileImports* imports;
        const PackageMakers* makers;
        std::string package;  // the import path of its folder, where a module file names it
        std::vector<std::string_view> passed_by;  // the files that pass its name on
        // The files that pass its module on, with the name they give it.
        std::vector<std::pair<std::string_view, std::string_view>> passed_as;
        std::vector<std::string> own_names;       // its package's own import paths of it
        std::vector<JoinedAlias> joins;           // the aliases its file types receivers by
        bool sole_method = false;                 // a method its file defines once
    };

    RippleNames chosen_;
    std::vector<std::pair<std::string_view, std::unique_ptr<PackageMakers>>> makers_;  // by folder
    std::vector<std::vector<Unit>> units_;  // of each name
    std::vector<std::string> patterns_;
    // By document, where the language builds output beside its sources.
    std::vector<BuiltCopies::Kind> built_;
    std::string_view extension_;
    bool reads_makers_ = false;  // some unit's package was read for what it makes: so is each caller's file
};

// Searches every source file of the language of `extension` (any when
// empty) that no kept dependent row names for calls of the names
// rippleNames picks that can reach their units.
Result<RippleResult> findRipple(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                std::string_view extension, const PatternScreenBuilder& build_screen);

}  // namespace prask
