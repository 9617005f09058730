// The roots a verb reads when it was given no ROOT operand.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask {

// From the first source that names any: ZODE_ROOTS (split on space, ',' and
// ':'), the charter's `roots` (already prefixed with "../" per level), the
// project root (the state directory's level: "." or "../" repeated). Paths are
// kept exactly as written. Errors: OutOfMemory, and the refused charter's
// (loadCharter).
//
// Charter roots are repository content, so they stay inside the folder that
// holds the charter: one that is absolute, climbs past that folder with "..",
// or resolves outside it through a link is passed over with a note. Roots
// outside the tree come only from the command line or ZODE_ROOTS.
Result<std::vector<std::string>> defaultRoots();

// Whether defaultRoots(), and a walk of the roots it gives, can neither write
// a note nor fail with the charter: it is not refused and names no roots
// that would be used. A caller that settled the skip list (settleSkipList),
// whose note a walk would otherwise write, may then settle and walk the
// roots early, on another thread, without moving any message.
bool defaultRootsAreQuiet();

// Whether the charter root `written` (as in the file), used as `used` from
// the working directory, stays inside the charter's folder `folder`.
bool charterRootInside(std::string_view folder, std::string_view written, std::string_view used);

// Names each root that no walk can read, because it does not open as a
// folder (a file, a missing or an unreadable folder): one line
// "prask: ROOT: <the system's reason>" on the diagnostics channel for each, in
// order, ROOT quoted as a text from outside is when it holds a control byte or
// bytes that are not UTF-8. The loads pass over such a root without a word, so this is the one
// line a run gives it. Whether any root opened (a root that could not be
// opened for want of descriptors counts as opened: the load reports the
// shortage). Throws std::bad_alloc.
bool reportUnreadRoots(std::span<const std::string_view> roots);

// `roots` less every root that names the same directory as an earlier one
// (links followed), so that no folder is loaded twice; roots that cannot be
// looked up are kept, for the load to pass over. Throws std::bad_alloc.
std::vector<std::string_view> distinctRoots(std::span<const std::string_view> roots);

}  // namespace prask
