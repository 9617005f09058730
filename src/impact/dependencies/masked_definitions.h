// Which lines of a masked body (strings and comments blanked) define a name,
// as the dependency scan asks: the statement a line starts (its parameter
// list over later lines, a brace on the next line) declares the name, and the
// line is no label inside a function.
#pragma once

#include <string>
#include <string_view>

#include "impact/dependencies/open_brackets.h"
#include "impact/units/rating_context.h"

namespace prask {

class MaskedDefinitions {
public:
    // `masked` must outlive the object; `language` is its file's.
    MaskedDefinitions(std::string_view masked, SourceLanguage language)
        : masked_(masked), places_(masked, {}, language), open_brackets_(masked, language) {}

    // `line` is the line of `masked` that starts at `line_start`, without its
    // line feed. Lines are asked for in any order; the statement of the last
    // one asked is kept for the next name on it. Throws std::bad_alloc.
    bool defines(size_t line_start, std::string_view line, std::string_view name);

    // Whether the statement at `line_start` declares a member (a field, a
    // method) that only a member access reaches.
    bool definesMember(size_t line_start, std::string_view name);

private:
    std::string_view masked_;
    size_t statement_line_ = std::string_view::npos;
    std::string_view statement_;
    BodyPlaces places_;  // its units read at the first line that needs them
    OpenBrackets open_brackets_;
    std::string scratch_;
};

}  // namespace prask
