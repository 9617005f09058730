// Which lines of a masked body (strings and comments blanked) define a name,
// as the dependency scan asks: the statement a line starts (its parameter
// list over later lines, a brace on the next line) declares the name, and the
// line is no label inside a function.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "impact/dependencies/open_brackets.h"
#include "impact/units/rating_context.h"

namespace prask {

class MaskedDefinitions {
public:
    // `masked` must outlive the object; `language` is its file's. `seed`,
    // in the seed's own file, is the seed's text there: a function's body
    // that holds it holds what the seed may call.
    MaskedDefinitions(std::string_view masked, const LanguageProfile& language,
                      std::optional<UnitRange> seed = std::nullopt)
        : masked_(masked), places_(masked, {}, language), open_brackets_(masked, language), seed_(seed) {}

    // `line` is the line of `masked` that starts at `line_start`, without its
    // line feed. Lines are asked for in any order; the statement of the last
    // one asked is kept for the next name on it. A `name` written `#name` is
    // a JavaScript private member's. Throws std::bad_alloc.
    bool defines(size_t line_start, std::string_view line, std::string_view name);

    // Whether the statement at `line_start` declares a member (a field, a
    // method) that only a member access reaches.
    bool definesMember(size_t line_start, std::string_view name);

private:
    // Whether the line lies in a function's body (or, with `def_blocks`, a
    // def block) that holds the seed too, outside the seed's own text.
    bool seesFromSeed(size_t line_start, bool def_blocks);

    std::string_view masked_;
    size_t statement_line_ = std::string_view::npos;
    std::string_view statement_;
    BodyPlaces places_;  // its units read at the first line that needs them
    OpenBrackets open_brackets_;
    std::string scratch_;
    std::optional<UnitRange> seed_;
};

}  // namespace prask
