// The glob language of ignore files, also used by the index store's path
// filters. A whole-text match over bytes:
//   '?'      one byte other than '/'
//   '[...]'  a class ("!" or "^" negates, "a-z" ranges of unsigned bytes, a
//            leading ']' is a member); never matches '/'. An unclosed '[' is
//            an ordinary byte.
//   '*'      a run of bytes without '/'
//   '**'     at the start or after '/', and followed by '/': zero or more
//            whole directories; any other double star: any run of bytes,
//            '/' included (a '/' right after it is swallowed).
// Every other byte, the backslash included, stands for itself.
#pragma once

#include <string_view>

namespace prask {

// Runs in time proportional to pattern length times text length at worst,
// whatever the pattern: every (pattern position, text position) state is
// visited at most once, without recursion. Patterns up to 255 bytes without a
// run of five or more stars need no allocation.
bool globMatch(std::string_view pattern, std::string_view text);

// globMatch with ASCII letters of both sides folded to lower case when `fold`
// is set (so "[A-Z]" reads as "[a-z]"); bytes above 127 compare unchanged.
bool globMatchFolded(bool fold, std::string_view pattern, std::string_view text);

}  // namespace prask
