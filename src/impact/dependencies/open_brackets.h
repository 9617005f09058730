// Which lines of a masked body continue a statement from far above: the
// innermost bracket open where the line starts is a '(' or a '[' (an
// argument list or a list that an earlier line opened, however long), or
// the line before ends with a '\'. Braces open bodies and blocks, so a
// function written inside a call's parentheses (`(function () {`) starts
// fresh statements. Where a definition's head starts a line (Python's `def`
// and `class`, a shell function's `name ()`), no bracket is open: a bracket
// that masking left unpaired (`(n-3)//2` read as a comment) or that shell
// writes unpaired (a `[[ x =~ \{ ]]` regex, a case pattern's `a)`) goes no
// further than its definition.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

class OpenBrackets {
public:
    // `masked` (strings and comments blank) must outlive the object.
    OpenBrackets(std::string_view masked, const LanguageProfile& language) : masked_(masked), language_(&language) {}

    // Whether the line that starts at `line_start` continues a statement.
    // The body is read once, at the first call. Throws std::bad_alloc.
    bool continues(size_t line_start);

    // Whether the line at `line_start` is led by a definition's head word
    // (Python's `def`, `class`, shell's `name ()`), which never continues a statement.
    bool headsDefinition(size_t line_start) const;

private:
    void read();

    std::string_view masked_;
    const LanguageProfile* language_;
    bool read_ = false;
    std::vector<size_t> continued_;  // starts of the continued lines, ascending
};

}  // namespace prask
