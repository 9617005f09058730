// A small pool for the provenance verb's independent pieces of work (the
// directories of the index's bitvectors, the phrases to verify).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace prask {

// Processors in the thread's affinity mask; 8 when that cannot be read.
uint64_t processorCount();

// Runs task(i) for every i in [0, count) on up to `workers` threads, the
// calling thread included, which take indices from one atomic counter. A
// thread that cannot be started leaves its share to the others; all are
// joined before the call returns. Tasks must not throw.
void runParallelTasks(size_t count, size_t workers, const std::function<void(size_t)>& task);

// The same, telling each task which worker runs it (0 to workers - 1; 0 is
// the calling thread), for state kept per worker across its tasks.
void runParallelTasks(size_t count, size_t workers, const std::function<void(size_t task, size_t worker)>& task);

}  // namespace prask
