// The glob language of ignore files, also used by the index store's path
// filters. A whole-text match over bytes:
//   '?'      one byte other than '/'
//   '[...]'  a class, read as git reads one: "!" or "^" negates, a leading
//            ']' is a member, "a-z" ranges unsigned bytes, a backslash makes
//            the next byte a plain member ("[a\-c]" is a, '-' and c), and
//            "[:alpha:]" and git's other ASCII classes (alnum alpha blank
//            cntrl digit graph lower print punct space upper xdigit) stand
//            for their bytes. It never matches '/'. A class that is not
//            closed, or names no such class ("[[:word:]]"), makes the whole
//            pattern match nothing, as in git.
//   '*'      a run of bytes without '/'
//   '**'     (any run of two or more stars) at the start or after '/', and
//            followed by '/': zero or more whole directories (followed by
//            an escaped '/', one or more); any other: any run of bytes, '/'
//            included (a '/' right after it is swallowed).
//   '\'      the next byte stands for itself ("\*" is a star, "\a" is a);
//            a pattern that ends in a lone backslash matches nothing.
// Every other byte stands for itself.
#pragma once

#include <string_view>

namespace prask {

// Runs in time proportional to pattern length times text length at worst,
// whatever the pattern: every (pattern position, text position) state is
// visited at most once, without recursion. Patterns up to 255 bytes without a
// run of three or more stars need no allocation.
bool globMatch(std::string_view pattern, std::string_view text);

// globMatch with ASCII letters of both sides folded to lower case when `fold`
// is set (so "[A-Z]" reads as "[a-z]"); bytes above 127 compare unchanged.
bool globMatchFolded(bool fold, std::string_view pattern, std::string_view text);

// Where the class whose '[' is at `open` ends (its ']'), as globMatch reads
// it; npos when it does not close or names no known class.
size_t globClassEnd(std::string_view pattern, size_t open);

}  // namespace prask
