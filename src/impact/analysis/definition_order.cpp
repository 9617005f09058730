#include "impact/analysis/definition_order.h"

#include <algorithm>
#include <tuple>

#include "impact/files/file_class.h"

namespace prask {

void orderDefinitionSites(std::vector<DefinitionSite>& sites, std::span<const std::string_view> paths) {
    auto rank = [paths](const DefinitionSite& site) {
        return std::tuple(site.generated, site.standing == SiteStanding::Local,
                          isTestOrGeneratedPath(paths[site.document]), site.standing, site.role);
    };
    std::stable_sort(sites.begin(), sites.end(),
                     [&](const DefinitionSite& a, const DefinitionSite& b) { return rank(a) < rank(b); });
    // A local of a function's body is no seed where anything else defines the name.
    auto local = [](const DefinitionSite& site) { return site.standing == SiteStanding::Local; };
    if (!std::ranges::all_of(sites, local)) std::erase_if(sites, local);
}

}  // namespace prask
