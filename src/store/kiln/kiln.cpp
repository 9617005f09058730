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
// Pieces per worker, taken as workers come free: pieces of equal bytes differ
// severalfold in time (generated headers repeat few trigrams over many bytes).
constexpr uint64_t kPiecesPerWorker = 8;

// `count` ranges of about equal bytes, at most one boundary per file.
std::vector<KilnPiece> makePieces(std::span<const std::string_view> contents, uint64_t totalBytes, uint64_t count) {
    const auto n = static_cast<uint32_t>(contents.size());
    std::vector<KilnPiece> pieces(count);
    for (KilnPiece& piece : pieces) piece.firstFile = piece.endFile = n;
    pieces[0].firstFile = 0;
    const uint64_t target = totalBytes / count;
    uint64_t sum = 0;
    uint64_t next = 1;
    for (uint32_t i = 1; i <= n && next < count; ++i) {
        sum += contents[i - 1].size();
        if (next * target <= sum) pieces[next++].firstFile = i;
    }
    for (uint64_t k = 0; k + 1 < count; ++k) pieces[k].endFile = pieces[k + 1].firstFile;
    return pieces;
}

// One empty worker per thread: the pair buffers hold no more than the largest
// piece's windows, so small trees take small buffers, and the key buffer takes
// the longest file.
std::vector<KilnWorker> makeWorkers(std::span<const KilnPiece> pieces, std::span<const std::string_view> contents,
                                    uint64_t count) {
    uint64_t longest = 0;
    uint64_t windows = 0;
    for (const KilnPiece& piece : pieces) {
        uint64_t pieceWindows = 0;
        for (uint32_t i = piece.firstFile; i < piece.endFile; ++i) {
            longest = std::max<uint64_t>(longest, contents[i].size());
            pieceWindows += contents[i].size() >= 3 ? contents[i].size() - 2 : 0;
        }
        windows = std::max(windows, pieceWindows);
    }
    const uint64_t pairCap = std::min(kilnPairCap(count), windows);
    std::vector<KilnWorker> workers;
    workers.reserve(count);
    for (uint64_t w = 0; w < count; ++w) workers.emplace_back(pairCap, longest);
    return workers;
}

// One piece over every file on the calling thread: the same bounded buffers
// and runs as a parallel worker.
Result<TrigramPostings> sequentialKiln(std::span<const std::string_view> contents, uint64_t totalBytes) {
    try {
        std::vector<KilnPiece> pieces = makePieces(contents, totalBytes, 1);
        std::vector<KilnWorker> workers = makeWorkers(pieces, contents, 1);
        kilnBuildPiece(workers[0], pieces[0], contents);
        if (pieces[0].failed) return fail(Error::OutOfMemory);
        workers[0].dropBuffers();
        return mergeKilnRuns(pieces, static_cast<uint32_t>(contents.size()), 1);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

// Nothing when a piece or the merge ran out of memory.
std::optional<TrigramPostings> parallelKiln(std::span<const std::string_view> contents, uint64_t totalBytes) {
    try {
        const uint64_t threads = std::min<uint64_t>(processorCount(), contents.size());
        std::vector<KilnPiece> pieces =
            makePieces(contents, totalBytes, std::min<uint64_t>(threads * kPiecesPerWorker, contents.size()));
        std::vector<KilnWorker> workers = makeWorkers(pieces, contents, threads);
        runParallelTasks(pieces.size(), threads,
                         [&](size_t k, size_t w) { kilnBuildPiece(workers[w], pieces[k], contents); });
        if (std::ranges::any_of(pieces, &KilnPiece::failed)) return std::nullopt;
        for (KilnWorker& worker : workers) worker.dropBuffers();
        return mergeKilnRuns(pieces, static_cast<uint32_t>(contents.size()), threads);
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
