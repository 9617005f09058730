// Reading one walked file again for the index: its record, live or removed.
#pragma once

#include <string_view>

#include "store/state/file_record.h"
#include "store/walks/rooted_open.h"

namespace prask::store {

// The record of the file at `path` (relative to the working directory) as it
// is now, opened through `opener` (no link below its root is followed). Only
// a regular file is read: it is opened without blocking (a FIFO
// put in its place cannot hold the caller) and read up to the size fstat
// gives (a link swapped in to an endless device is refused by the type test
// before any read). UTF-16 with a byte-order mark is transcoded to UTF-8, a
// UTF-8 mark dropped. A file that cannot be read is Unreadable and one with
// nothing left Empty; their stamp is `walked` when the open file gave none.
// Throws std::bad_alloc.
FileRecord rereadFile(const RootedOpener& opener, std::string_view path, const FileStamp& walked);

// The searched form of a file's bytes: the text after its byte-order mark,
// UTF-16 transcoded to UTF-8; bytes without a mark unchanged.
std::string searchedText(std::string bytes);

}  // namespace prask::store
