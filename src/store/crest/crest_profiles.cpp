/*
 * Spreads profileCrest over a file table in equal consecutive chunks. The records are sized up
 * front and each task writes only its own span of them, so the tasks share nothing they change and
 * need no lock.
 */
#include "store/crest/crest_profiles.h"

#include <algorithm>
#include <new>

#include "common/processor_count.h"
#include "system/parallel_tasks.h"

namespace prask::store {
namespace {

constexpr size_t kFilesPerWorker = 64;

void profileChunk(std::span<const std::string_view> contents, std::span<CrestRecord> records) {
    for (size_t i = 0; i < contents.size(); ++i) records[i] = profileCrest(contents[i]);
}

}  // namespace

std::vector<CrestRecord> profileFiles(std::span<const std::string_view> contents) {
    std::vector<CrestRecord> records;
    try {
        records.resize(contents.size());
        const size_t n = contents.size();
        // Rounding the division down keeps a table under 128 files on one worker; 200 files give
        // up to 3, in chunks of 67, 67 and 66.
        const size_t workers = std::max<size_t>(1, std::min(processorCount(), n / kFilesPerWorker));
        const size_t chunk = (n + workers - 1) / std::max<size_t>(workers, 1);
        auto range = [&](size_t k) {
            const size_t first = std::min(n, k * chunk);
            const size_t end = std::min(n, (k + 1) * chunk);
            return std::pair{contents.subspan(first, end - first), std::span(records).subspan(first, end - first)};
        };
        runParallelTasks(workers, workers, [&](size_t k) {
            auto [files, out] = range(k);
            profileChunk(files, out);
        });
    } catch (const std::bad_alloc&) {
        records.clear();
    }
    return records;
}

}  // namespace prask::store
