// Reading a walked file whole into an arena, bounded by its size.
#pragma once

#include <optional>
#include <string_view>

#include "common/arena.h"
#include "store/walks/rooted_open.h"

namespace prask::store {

// The bytes of the regular file at `path` (as the walk named it), opened
// through `opener` (no link below its root is followed), in `arena`. Opened
// without blocking, so a FIFO or device put in the file's place is refused
// instead of waited on or read forever. At most the size stat gives is read;
// a file found grown is read on to its size at a second stat, once. Nothing
// when the file cannot be opened or read or is not a regular file.
// Allocation failure throws std::bad_alloc.
std::optional<std::string_view> readFileBounded(const RootedOpener& opener, std::string_view path, Arena& arena);

}  // namespace prask::store
