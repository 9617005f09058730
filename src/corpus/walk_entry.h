// The one rule by which every walk of the tree judges an entry it lists (a
// regular file or a directory): the sequential walk, the parallel load, the
// count of files changed since the shelf was built, and the store's root walk
// and parallel walker. A directory of a built-in skipped name or a name on the
// skip list is never entered, whatever the rules say; otherwise an entry that
// an ignore rule ignores is dropped, and so is one whose name begins with '.',
// unless hidden entries are shown or a rule brought it back. A charter that
// cannot be parsed, where the command line asks to hear of it, ends every walk
// at the first directory it asks the skip list about.
//
// The walks differ only where they must: each finds the rules' verdict by its
// own means (rule scopes on one thread, directory matcher chains on several;
// both give the verdict of every level from the root down), and the store's
// parallel walker may rescue an entry the rules drop (its glob lists).
#pragma once

#include <cstdint>
#include <string_view>

#include "corpus/ignore_eval.h"
#include "corpus/skip_list.h"

namespace prask {

enum class EntryFate : uint8_t {
    Enter,        // a directory to walk
    Keep,         // a file to hand on
    SkippedName,  // a directory of a skipped name
    Ignored,      // an ignore rule drops it
    Hidden,       // a hidden name that no rule brought back
    Refused,      // the skip list was refused with the charter (skipListError): the walk ends
};

// Rescues nothing: every walk but the store's parallel walker.
struct NoRescue {
    bool operator()(EntryFate) const { return false; }
};

// The fate of the entry `name`. `verdict_of()` gives the ignore rules'
// verdict on it; it is asked only when no skipped name stops a directory.
// The first directory that needs the skip list builds it, reading the
// charter.
// `rescue(fate)` is asked for an entry the rules (Ignored) or the hidden-name
// rule (Hidden) would drop, and keeps it when it answers true.
template <typename VerdictOf, typename Rescue = NoRescue>
EntryFate judgeWalkEntry(std::string_view name, bool is_dir, bool show_hidden, VerdictOf&& verdict_of,
                         Rescue&& rescue = {}) {
    const EntryFate kept = is_dir ? EntryFate::Enter : EntryFate::Keep;
    if (is_dir) {
        if (isDefaultSkipDir(name)) return EntryFate::SkippedName;
        const bool listed = isSkippedName(name);
        if (skipListError() != Error::None) return EntryFate::Refused;
        if (listed) return EntryFate::SkippedName;
    }
    const IgnoreVerdict verdict = verdict_of();
    EntryFate dropped;
    if (verdict.ignored && verdict.matched) {
        dropped = EntryFate::Ignored;
    } else if (!name.empty() && name[0] == '.' && !show_hidden && !verdict.matched) {
        dropped = EntryFate::Hidden;
    } else {
        return kept;
    }
    return rescue(dropped) ? kept : dropped;
}

inline bool isKept(EntryFate fate) { return fate == EntryFate::Enter || fate == EntryFate::Keep; }

}  // namespace prask
