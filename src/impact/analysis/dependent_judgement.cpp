#include "impact/analysis/dependent_judgement.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "impact/analysis/analysis_corpus.h"
#include "impact/analysis/report_limits.h"
#include "impact/languages/language_profile.h"
#include "impact/reach/joined_types.h"
#include "impact/reach/module_roots.h"
#include "impact/reach/package_names.h"
#include "impact/reach/passing_files.h"
#include "impact/reach/reach_judgement.h"
#include "impact/report/dependent_ranking.h"

namespace prask {

void judgeDependents(ImpactReport& report, GatheredFindings& found, AnalysisCorpus& corpus, std::string_view symbol) {
    const std::span<const std::string_view> paths = corpus.paths;
    // The definitions of the seed's sort: the first site's, a member (a
    // method, a field) or none (a function, a type), whose namesakes of the
    // other sort are another symbol's.
    std::vector<const SitePlace*> sites;
    for (const bool authored : {true, false}) {
        for (const SitePlace& site : found.site_places) {
            if (site.generated != authored) sites.push_back(&site);
        }
        if (!sites.empty()) break;
    }
    if (!sites.empty()) {
        const DefinitionSite& seed = report.definition_sites.front();
        const auto first = std::ranges::find_if(found.site_places, [&seed](const SitePlace& site) {
            return site.document == seed.document && site.line == seed.line;
        });
        if (first != found.site_places.end()) {
            std::erase_if(sites, [first](const SitePlace* site) { return site->scope.member != first->scope.member; });
        }
    }
    if (!sites.empty()) {
        // A local reaches the rows of its own function whatever qualifies
        // them; the other sites' answer depends on the file and the uses
        // alone, so rows of one file that read alike share it (the first
        // few ways a file's rows read are remembered).
        constexpr size_t kAnswersKept = 16;
        BodyAccess bodies(corpus);
        const ModuleRoots modules(paths, [&bodies](uint32_t file) { return bodies.body(file); },
                                  profileOf(paths[sites.front()->document]));
        const std::string_view first_path = paths[sites.front()->document];
        const PassingFiles& passing = found.passing;
        const PackageNames own_packages(paths, [&bodies](uint32_t file) { return bodies.body(file); },
                                        profileOf(first_path));
        std::vector<std::string> packages;                   // of each site
        std::vector<std::vector<std::string_view>> passers;  // of each site
        std::vector<std::vector<std::string>> own_names;     // of each site
        std::vector<std::vector<std::pair<std::string_view, std::string_view>>> module_passers;  // of each site
        std::vector<std::vector<JoinedAlias>> joins;         // of each site
        for (const SitePlace* site : sites) {
            joins.push_back(site->scope.member
                                ? joinedAliasesOf(site->document, site->scope.owner, found.imports.of(site->document),
                                                  paths, [&bodies](uint32_t file) { return bodies.body(file); })
                                : std::vector<JoinedAlias>{});
            packages.push_back(modules.packageOf(paths[site->document]));
            passers.push_back(passing.passing(symbol, paths[site->document]));
            // A method's importers name its class, which a module may pass on by name.
            if (site->scope.member && !site->scope.owner.empty()) {
                for (const std::string_view file : passing.passing(site->scope.owner, paths[site->document])) {
                    if (std::ranges::find(passers.back(), file) == passers.back().end()) passers.back().push_back(file);
                }
            }
            module_passers.push_back(passing.passingModule(paths[site->document]));
            own_names.push_back(ownNames(own_packages, paths[site->document], passers.back()));
        }
        uint32_t document = UINT32_MAX;
        std::vector<std::pair<const RowUses*, bool>> answered;  // of the rows of `document`
        for (size_t i = 0; i < report.dependents.size() && i < found.uses.size(); ++i) {
            DependentRow& row = report.dependents[i];
            const RowUses& uses = found.uses[i];
            if (row.document != document) {
                document = row.document;
                answered.clear();
            }
            const auto local = std::ranges::find_if(sites, [&](const SitePlace* site) {
                return site->local && site->document == row.document && !row.unit.empty() &&
                       row.unit == site->local_unit;
            });
            const bool own_local = local != sites.end();
            // The unit declares a local of the name that is not the first seed: its uses are that local's.
            const DefinitionSite& seed = report.definition_sites.front();
            row.local_namesake = own_local && ((*local)->document != seed.document || (*local)->line != seed.line);
            bool reachable = !uses.empty() && own_local;
            if (!reachable) {
                const auto known = std::ranges::find_if(answered, [&](const auto& seen) { return *seen.first == uses; });
                if (known != answered.end()) {
                    reachable = known->second;
                } else {
                    const UsePlace place{
                        .path = paths[row.document], .imports = found.imports.of(row.document), .body = {}};
                    reachable = std::ranges::any_of(uses, [&](const SymbolUse& use) {
                        const NameQualifier qualifier = use.qualifier();
                        for (size_t s = 0; s < sites.size(); ++s) {
                            const SitePlace* site = sites[s];
                            if (site->local) continue;
                            const std::string_view path = paths[site->document];
                            if (reachOf({path, symbol, site->scope, found.imports.of(site->document), nullptr,
                                         packages[s], passers[s], module_passers[s], own_names[s], joins[s]},
                                        place, qualifier, profileOf(path)) != Reachability::Cannot) {
                                return true;
                            }
                        }
                        return false;
                    });
                    if (answered.size() < kAnswersKept) answered.emplace_back(&uses, reachable);
                }
            }
            row.unreachable = reachable ? 0 : 1;
        }
    }
    found.uses.clear();
    found.uses.shrink_to_fit();
}

void rankDependents(ImpactReport& report) {
    sortDependentRows(report.dependents);
    report.dependents_found = report.dependents.size();
    if (report.dependents.size() > kMaxDependents) {
        report.dependents.resize(kMaxDependents);
        report.dependents.shrink_to_fit();  // the rows cut are let go before the shared pass too
    }
}

}  // namespace prask
