/*
 * Tallies the entries that could not be read, keeping only a count and the smallest path with its
 * error, and prints them as one note. Tallies can be merged in any order with the same count and
 * first path. Unreadable bodies go through a thread-local slot that is emptied when taken.
 */
#include "corpus/unread_entries.h"

#include <string>
#include <utility>

#include "common/os_error.h"
#include "common/quoted_text.h"
#include "corpus/tree_file.h"
#include "system/diagnostics.h"

namespace prask {
namespace {

thread_local Error recordedUnreadable = Error::None;

}  // namespace

void UnreadEntries::add(std::string_view path, Error error) {
    // With a count of 0 the path is taken without comparing, since the still empty `first` would
    // sort before every real path.
    if (count++ == 0 || path < first) {
        first.assign(path);
        first_error = error;
    }
}

void UnreadEntries::merge(const UnreadEntries& other) {
    if (other.count == 0) return;
    const uint64_t before = count;
    add(other.first, other.first_error);
    // add() counted only one entry, so the sum is set here: 2 merged with 3 passes through 3 and
    // ends at 5.
    count = before + other.count;
}

bool isUnreadable(Error error) {
    return error != Error::None && error != Error::FileNotFound && error != Error::NotDir &&
           error != Error::SymLinkLoop && !isDescriptorShortage(error);
}

void noteUnreadableBody(Error error) {
    if (isUnreadable(error)) recordedUnreadable = error;
}

Error takeUnreadableBody() { return std::exchange(recordedUnreadable, Error::None); }

void noteUnreadEntries(const UnreadEntries& unread) {
    if (unread.count == 0) return;
    std::string shown;
    // An empty path would leave a gap in the note, so it is shown as ".".
    const std::string_view path = terminalSafePath(shown, unread.first.empty() ? std::string_view(".") : unread.first);
    const std::string_view reason = osErrorText(unread.first_error);
    if (unread.count == 1) {
        emitDiagnostic({"prask: note: passed over 1 folder or file that could not be read: ", path, ": ", reason, "\n"});
        return;
    }
    const std::string count = std::to_string(unread.count);
    emitDiagnostic({"prask: note: passed over ", count, " folders or files that could not be read, the first ", path,
                    ": ", reason, "\n"});
}

}  // namespace prask
