// Independent pieces of work spread over threads started for one call: the
// provenance verb's (the directories of the index's bitvectors, the phrases
// to verify, the units of the change count). For passes that repeat, one
// PassPool (pass_pool.h) keeps its threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace prask {

// Runs task(i) for every i in [0, count) on up to `workers` threads, the
// calling thread included, which take indices from one atomic counter. A
// thread that cannot be started leaves its share to the others; all are
// joined before the call returns. An exception a task throws (std::bad_alloc
// above all) ends its worker's share, that task unfinished, and is thrown
// here once all are joined.
void runParallelTasks(size_t count, size_t workers, const std::function<void(size_t)>& task);

// The same, telling each task which worker runs it (0 to workers - 1; 0 is
// the calling thread), for state kept per worker across its tasks.
void runParallelTasks(size_t count, size_t workers, const std::function<void(size_t task, size_t worker)>& task);

}  // namespace prask
