// The preprocessor directives of a C or C++ body, each from the line of its
// '#' through its continuation lines (a line ending in '\', a CR after it
// allowed, goes on). Their braces open and close no block, no brace header
// reaches into them, and a #define with its continuations is a unit of its
// own: the macro.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace prask {

class DirectiveLines {
public:
    struct Directive {
        uint64_t start;  // the start of the '#' line
        uint64_t end;    // after the '\n' of its last line, or the body's end
        bool define;     // `#define`, `# define`
    };

    explicit DirectiveLines(std::pmr::memory_resource* memory) : directives_(memory) {}

    // Records the directive named `word` whose '#' is the first non-blank
    // byte of the line that starts at `line_start`, and returns its end.
    // Directives are added in body order.
    uint64_t add(std::string_view body, uint64_t line_start, std::string_view word);

    // The directive holding `position`, or null. A binary search.
    const Directive* at(uint64_t position) const;

private:
    std::pmr::vector<Directive> directives_;
};

}  // namespace prask
