#include "impact/reach/package_makers.h"

#include <algorithm>

namespace prask {

void PackageMakers::add(std::string_view body, const LanguageProfile& language) {
    if (language.add_function_results == nullptr) return;
    std::vector<FunctionResult> found;
    language.add_function_results(body, found);
    for (const FunctionResult& result : found) {
        const std::string_view type = result.type.substr(result.type.rfind('.') + 1);  // npos + 1 == 0
        if (result.embedder.empty()) {
            results_.emplace_back(std::string(result.function), std::string(type));
        } else {
            embedded_.emplace_back(std::string(result.embedder), std::string(type));
        }
    }
}

void PackageMakers::seal() {
    // One function of a name in a package; where build variants declare it
    // again, the first file's stands.
    std::ranges::stable_sort(results_, {}, [](const auto& result) { return std::string_view(result.first); });
}

std::optional<std::string_view> PackageMakers::resultOf(std::string_view function) const {
    const auto found = std::ranges::lower_bound(results_, function, {},
                                                [](const auto& result) { return std::string_view(result.first); });
    if (found == results_.end() || found->first != function) return std::nullopt;
    return std::string_view(found->second);
}

bool PackageMakers::hasMethodsOf(std::string_view type, std::string_view owner) const {
    // Embedding runs a few levels deep at most; a cycle is no valid Go.
    constexpr int kMostLevels = 4;
    std::vector<std::string_view> level{type};
    for (int depth = 0; depth <= kMostLevels && !level.empty(); ++depth) {
        if (std::ranges::find(level, owner) != level.end()) return true;
        std::vector<std::string_view> below;
        for (const auto& [embedder, embedded] : embedded_) {
            if (std::ranges::find(level, std::string_view(embedder)) != level.end()) below.emplace_back(embedded);
        }
        level = std::move(below);
    }
    return false;
}

}  // namespace prask
