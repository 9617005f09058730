// What the functions of one package make: each function no type owns that
// the package's files declare, with the named type of its first result, so
// that a value one of them made (Go's `c := NewConfig()`) has a type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

class PackageMakers {
public:
    // Adds the functions `body` declares, read by `language`.
    void add(std::string_view body, const LanguageProfile& language);
    // Sorts what was added; call once, before resultOf.
    void seal();

    // The named type the function `function` returns first (its last word:
    // `Config` of `conf.Config`); empty for a result of no named type; none
    // when no file of the package declares the function.
    std::optional<std::string_view> resultOf(std::string_view function) const;

    // Whether a value of `type` has the methods of `owner`: it is that type,
    // or a struct of the package that embeds it, directly or through others.
    bool hasMethodsOf(std::string_view type, std::string_view owner) const;

private:
    std::vector<std::pair<std::string, std::string>> results_;  // function, type
    std::vector<std::pair<std::string, std::string>> embedded_;  // struct, a type it embeds
};

}  // namespace prask
