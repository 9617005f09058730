// The preprocessor directives of a C or C++ body, each from the line of its
// '#' through its continuation lines (a line ending in '\', a CR after it
// allowed, goes on). Their braces open and close no block, no brace header
// reaches into them, and a #define with its continuation lines is a unit of
// its own: the macro.
//
// Conditionals (#if, #ifdef, #ifndef ... #endif) may hold other forms of one
// line in their branches (`if (0) {` / `#else` / `if (n == 2) {`); counting
// the braces of every branch would leave all later braces of the body
// unbalanced. So an #else or #elif branch counts its braces only when the
// branches before it left the nesting as the #if found it, as branches that
// hold whole functions do.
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

    explicit DirectiveLines(std::pmr::memory_resource* memory) : directives_(memory), conditionals_(memory) {}

    // Records the directive named `word` whose '#' is the first non-blank
    // byte of the line that starts at `line_start`, and returns its end.
    // `nesting` stands for the braces open there: the innermost one, which
    // fixes those around it, or any one value for none. Directives are added
    // in body order.
    uint64_t add(std::string_view body, uint64_t line_start, std::string_view word, uint32_t nesting);

    // The directive holding `position`, or null. A binary search.
    const Directive* at(uint64_t position) const;

    // Whether the braces after the last directive added are not counted:
    // they lie in an #else or #elif branch that follows a branch that changed
    // the nesting, at any depth of the conditionals open there.
    bool inSkippedBranch() const { return skipped_from_ != 0; }

private:
    void trackConditional(std::string_view word, uint32_t nesting);

    std::pmr::vector<Directive> directives_;
    std::pmr::vector<uint32_t> conditionals_;  // per open conditional: the nesting at its #if
    // The depth of the outermost conditional whose branch is skipped, or 0:
    // those inside it need no state of their own.
    size_t skipped_from_ = 0;
};

}  // namespace prask
