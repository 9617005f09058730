#include "store/kiln/kiln.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "common/processor_count.h"
#include "store/kiln/kiln_merge.h"
#include "store/kiln/kiln_piece.h"
#include "system/parallel_tasks.h"

namespace prask::store {
namespace {

// 4 MiB and more of text goes to the parallel kiln.
constexpr uint64_t kParallelFloor = 4'194'303;


// Piece k covers [bounds[k], bounds[k + 1]): ranges of about equal bytes, at
// most one boundary per file.
std::vector<uint32_t> pieceBounds(std::span<const std::string_view> contents, uint64_t totalBytes,
                                  uint64_t workers) {
    const auto n = static_cast<uint32_t>(contents.size());
    std::vector<uint32_t> bounds(workers + 1, n);
    bounds[0] = 0;
    const uint64_t target = totalBytes / workers;
    uint64_t sum = 0;
    uint64_t next = 1;
    for (uint32_t i = 1; i <= n && next < workers; ++i) {
        sum += contents[i - 1].size();
        if (next * target <= sum) bounds[next++] = i;
    }
    return bounds;
}

std::vector<KilnPiece> makePieces(std::span<const std::string_view> contents, uint64_t totalBytes,
                                  uint64_t workers) {
    const std::vector<uint32_t> bounds = pieceBounds(contents, totalBytes, workers);
    std::vector<KilnPiece> pieces(workers);
    for (uint64_t k = 0; k < workers; ++k) {
        pieces[k].firstFile = bounds[k];
        pieces[k].endFile = bounds[k + 1];
        pieces[k].pairCap = kilnPairCap(workers);
    }
    return pieces;
}

// One piece over every file on the calling thread: the same bounded buffers
// and runs as a parallel piece, so the output is the same.
Result<TrigramPostings> sequentialKiln(std::span<const std::string_view> contents, uint64_t totalBytes) {
    try {
        std::vector<KilnPiece> pieces = makePieces(contents, totalBytes, 1);
        kilnBuildPiece(pieces[0], contents);
        if (pieces[0].failed) return fail(Error::OutOfMemory);
        return mergeKilnRuns(pieces, static_cast<uint32_t>(contents.size()), 1);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

// Nothing when a piece or the merge ran out of memory.
std::optional<TrigramPostings> parallelKiln(std::span<const std::string_view> contents, uint64_t totalBytes) {
    try {
        const uint64_t workers = std::min<uint64_t>(processorCount(), contents.size());
        std::vector<KilnPiece> pieces = makePieces(contents, totalBytes, workers);
        runParallelTasks(pieces.size(), workers, [&](size_t k) { kilnBuildPiece(pieces[k], contents); });
        if (std::ranges::any_of(pieces, &KilnPiece::failed)) return std::nullopt;
        return mergeKilnRuns(pieces, static_cast<uint32_t>(contents.size()), workers);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

KilnKind chooseKiln(size_t fileCount, uint64_t totalBytes) {
    const bool parallel = fileCount != 1 && totalBytes > kParallelFloor && std::getenv("ZODE_NO_KILN") == nullptr;
    return parallel ? KilnKind::Parallel : KilnKind::Sequential;
}

Result<TrigramPostings> runKilnOf(KilnKind kind, std::span<const std::string_view> contents, uint64_t totalBytes) {
    if (kind == KilnKind::Parallel && !contents.empty()) {
        std::optional<TrigramPostings> postings = parallelKiln(contents, totalBytes);
        if (postings) return std::move(*postings);
    }
    return sequentialKiln(contents, totalBytes);
}

Result<TrigramPostings> runKiln(std::span<const std::string_view> contents, uint64_t totalBytes) {
    return runKilnOf(chooseKiln(contents.size(), totalBytes), contents, totalBytes);
}

}  // namespace prask::store
