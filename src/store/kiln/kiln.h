// The kiln: the file table's bytes to trigram postings. Files are split by
// bytes into pieces, several per worker, which workers take as they come
// free; a worker collects a piece's (key, file) pairs in a bounded buffer that
// is radix-sorted and compressed into a run whenever it fills, and the runs of
// all pieces are merged into the final lists.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/error.h"
#include "store/kiln/trigram_postings.h"

namespace prask::store {

enum class KilnKind : uint8_t { Sequential, Parallel };

// The parallel kiln for 4 MiB of text and more over several files, unless
// ZODE_NO_KILN is present (any value, even empty); it falls back to the
// sequential kiln when it fails. OutOfMemory when the sequential kiln fails.
Result<TrigramPostings> runKiln(std::span<const std::string_view> contents, uint64_t totalBytes);

// Which kiln runKiln picks.
KilnKind chooseKiln(size_t fileCount, uint64_t totalBytes);

// One kiln, whatever the sizes; the parallel one still falls back to the
// sequential one. Both give the same postings.
Result<TrigramPostings> runKilnOf(KilnKind kind, std::span<const std::string_view> contents, uint64_t totalBytes);

}  // namespace prask::store
