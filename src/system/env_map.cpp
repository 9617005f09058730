/*
 * Copies the environment block into a hash map, which later lookups read instead.
 */
#include "system/env_map.h"

namespace prask {

EnvMap::EnvMap(char** environment) {
    if (environment == nullptr) return;
    for (char** entry = environment; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        size_t eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        values_.insert_or_assign(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
}

// The view points into the stored string, so setting the same variable again can invalidate it.
std::optional<std::string_view> EnvMap::get(std::string_view name) const {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return std::string_view(it->second);
}

}  // namespace prask
