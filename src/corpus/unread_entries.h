// The folders and files a load passed over because they could not be read
// (no permission, an I/O error), as opposed to those gone or changed since
// they were listed: the run names them in one note rather than read part of
// the tree as the whole without a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

struct UnreadEntries {
    uint64_t count = 0;
    std::string first;  // the first in path order
    Error first_error = Error::None;

    // Throws std::bad_alloc.
    void add(std::string_view path, Error error);
    void merge(const UnreadEntries& other);
};

// Whether the failure to open or list an entry says it cannot be read: not
// one that is gone, was swapped for a link or a file since it was listed, or
// met a shortage of descriptors (which the walks report themselves).
bool isUnreadable(Error error);

// A body that could not be opened for such a reason is recorded on the
// calling thread, as a shortage of descriptors is (tree_file.h); the reader
// takes it after a body it did not get, and clears it.
void noteUnreadableBody(Error error);
Error takeUnreadableBody();

// The run's one note on them, when there are any:
// "prask: note: passed over 1 folder or file that could not be read: PATH: REASON"
// or "... N folders or files that could not be read, the first PATH: REASON".
void noteUnreadEntries(const UnreadEntries& unread);

}  // namespace prask
