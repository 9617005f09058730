// The environment map built at start-up: variable name to value. An empty
// value is present and distinct from an absent variable. The keep client and
// the hyperlink set-up read it; everything else reads getenv.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace prask {

class EnvMap {
public:
    EnvMap() = default;
    // Splits each NAME=VALUE entry at its first "="; later entries replace
    // earlier ones of the same name; entries without "=" are left out.
    explicit EnvMap(char** environment);

    std::optional<std::string_view> get(std::string_view name) const;
    void set(std::string name, std::string value) { values_[std::move(name)] = std::move(value); }

private:
    std::unordered_map<std::string, std::string> values_;
};

}  // namespace prask
