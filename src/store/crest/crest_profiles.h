// The crest records of a file table, on worker threads for large tables.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "store/crest/crest_record.h"

namespace prask::store {

// Record i for file i. Up to one thread per 64 files, each over a consecutive
// chunk; a thread that cannot start leaves its chunk to the calling thread.
// Empty when the records cannot be allocated: consumers then skip the sieve.
std::vector<CrestRecord> profileFiles(std::span<const std::string_view> contents);

}  // namespace prask::store
