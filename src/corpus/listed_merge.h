// Merging the walk workers' sorted file lists into corpus order, in parallel.
//
// The merged order is cut into parts by splitter paths sampled from the
// lists: part j takes, from every list, the files whose paths lie between
// splitter j-1 and splitter j, so each part merges on its own thread into its
// own stretch of the result. Because each list carries running offsets, the
// plan also knows where every part's body slots and paths start, before
// anything is merged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "corpus/load_walk.h"

namespace prask {

struct MergePart {
    std::vector<std::span<const ListedFile>> pieces;  // sorted; at most one per list
    size_t first = 0;          // index in the merged list of its first file
    size_t count = 0;          // files in all pieces
    uint64_t offset = 0;       // slot offset of its first file
    uint64_t path_offset = 0;  // path offset of its first file
};

// Cuts `lists` (each sorted by path, offsets running from 0) into `parts`
// parts (at least 1) that follow each other in merged order. Parts may be
// empty. Throws std::bad_alloc.
std::vector<MergePart> planMerge(std::span<const std::span<const ListedFile>> lists, size_t parts);

// Constructs the files of `part` in path order in `merged` (raw storage will
// do) from `part.first` on, with their offsets in the corpus's blocks.
// Throws std::bad_alloc.
void mergePart(const MergePart& part, std::span<ListedFile> merged);

}  // namespace prask
