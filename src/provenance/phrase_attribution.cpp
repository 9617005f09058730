#include "provenance/phrase_attribution.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <utility>

#include "system/parallel_tasks.h"

namespace prask {
namespace {

// Where the file ends in the shelf text: the next file's start, or the text's end.
uint64_t fileEnd(const CodexShelf& shelf, size_t file) {
    return file + 1 < shelf.file_starts.size() ? shelf.file_starts[file + 1] : shelf.index.text_length - 1;
}

// The file that holds the occurrence at `position` whole; nullopt when it
// crosses a seam; Corrupt when it runs past the text, which a sound index
// never gives.
Result<std::optional<size_t>> wholeIn(const CodexShelf& shelf, uint64_t position, uint64_t length) {
    if (length > shelf.index.text_length - 1 - position) return fail(Error::Corrupt);
    const size_t file = fileOfPosition(shelf, position);
    if (position + length <= fileEnd(shelf, file)) return std::optional<size_t>(file);
    return std::optional<size_t>();
}

// The attribution once tries stop short of an occurrence inside one file:
// cut at the first occurrence when it was located.
Attribution withoutWholeOccurrence(std::optional<uint64_t> first_position) {
    if (!first_position) return {};
    return {.kind = Attribution::Kind::Straddles, .file = 0, .position = *first_position};
}

}  // namespace

Result<Attribution> attributePhrase(const CodexShelf& shelf, const ProvenancePhrase& phrase, uint64_t step_allowance) {
    const uint64_t tries = std::min(phrase.occurrences, kMaxAttributionTries);
    std::optional<uint64_t> first_position;
    for (uint64_t i = 0; i < tries; ++i) {
        const Result<std::optional<uint64_t>> position = locateRowWithin(shelf.index, phrase.first_row + i, step_allowance);
        if (!position) return fail(position.error());
        if (!*position) break;
        if (i == 0) first_position = **position;
        const Result<std::optional<size_t>> file = wholeIn(shelf, **position, phrase.length);
        if (!file) return fail(file.error());
        if (*file) return Attribution{.kind = Attribution::Kind::InFile, .file = **file, .position = **position};
    }
    return withoutWholeOccurrence(first_position);
}

namespace {

// attributePhrase for several phrases at once on one thread, in lanes as the
// cross-parse runs its pieces: each lane walks one phrase's rows towards a
// marked one, a memory stage at a time, while the others wait on theirs.
class LocateLanes {
public:
    static constexpr size_t kLanes = 8;
    using Outcome = Result<Attribution>;

    LocateLanes(const CodexShelf& shelf, uint64_t step_allowance)
        : shelf_(shelf), index_(shelf.index), step_allowance_(step_allowance) {}

    // Attributes phrases until `next` gives no more; `next` yields the
    // phrase and where its attribution goes.
    template <typename NextPhrase>
    void run(NextPhrase next) {
        bool more = true;
        for (;;) {
            size_t busy = 0;
            for (Lane& lane : lanes_) {
                while (lane.stage == Stage::Idle && more) {
                    const std::optional<std::pair<const ProvenancePhrase*, Outcome*>> job = next();
                    if (!job) {
                        more = false;
                        break;
                    }
                    startPhrase(lane, *job->first, *job->second);
                }
                if (lane.stage == Stage::Idle) continue;
                advance(lane);
                ++busy;
            }
            if (busy == 0 && !more) return;
        }
    }

private:
    enum class Stage : uint8_t { Idle, MarkPrefetch, MarkBegin, MarkFinish, NodePrefetch, NodeBegin, NodeFinish };

    struct Lane {
        Stage stage = Stage::Idle;
        const ProvenancePhrase* phrase = nullptr;
        Outcome* out = nullptr;
        uint64_t tries = 0;  // occurrences to try, in row order
        uint64_t tried = 0;
        uint64_t allowance = 0;  // steps left for the phrase's walks
        std::optional<uint64_t> first_position;
        uint64_t row = 0;
        uint64_t steps = 0;  // LF steps taken from the occurrence's row
        const WaveletNode* node = nullptr;
        RankProbe probe;
    };

    void startPhrase(Lane& lane, const ProvenancePhrase& phrase, Outcome& out) {
        lane.phrase = &phrase;
        lane.out = &out;
        lane.tries = std::min(phrase.occurrences, kMaxAttributionTries);
        lane.tried = 0;
        lane.allowance = step_allowance_;
        lane.first_position.reset();
        startTry(lane);
    }

    void finish(Lane& lane, Outcome result) {
        *lane.out = std::move(result);
        lane.stage = Stage::Idle;
    }

    // locateRowWithin of the next occurrence's row.
    void startTry(Lane& lane) {
        if (lane.tried == lane.tries) return finish(lane, withoutWholeOccurrence(lane.first_position));
        lane.row = lane.phrase->first_row + lane.tried++;
        lane.steps = 0;
        if (!index_.marks || lane.row >= index_.text_length) return finish(lane, fail(Error::Corrupt));
        lane.stage = Stage::MarkPrefetch;
    }

    // The row is marked: its sample gives the position, as locateRow does.
    void located(Lane& lane, uint64_t marked_before) {
        const uint64_t position = index_.samples[marked_before] + lane.steps;
        if (position >= index_.text_length) return finish(lane, fail(Error::Corrupt));
        if (lane.tried == 1) lane.first_position = position;
        const Result<std::optional<size_t>> file = wholeIn(shelf_, position, lane.phrase->length);
        if (!file) return finish(lane, fail(file.error()));
        if (*file) {
            return finish(lane, Attribution{.kind = Attribution::Kind::InFile, .file = **file, .position = position});
        }
        startTry(lane);
    }

    void advance(Lane& lane) {
        switch (lane.stage) {
            case Stage::MarkPrefetch:
                prefetchRank(*index_.marks, lane.row);
                lane.stage = Stage::MarkBegin;
                return;
            case Stage::MarkBegin:
                lane.probe = beginBitAndRank(*index_.marks, lane.row);
                lane.stage = Stage::MarkFinish;
                return;
            case Stage::MarkFinish: {
                const BitAndRank mark = finishBitAndRank(*index_.marks, lane.probe);
                if (mark.bit) return located(lane, mark.ones_before);
                // The walk is bounded as locateRowWithin bounds it.
                if (lane.steps == index_.text_length) return finish(lane, fail(Error::Corrupt));
                if (lane.allowance == 0) return finish(lane, withoutWholeOccurrence(lane.first_position));
                --lane.allowance;
                lane.node = &index_.nodes[0];
                lane.stage = Stage::NodePrefetch;
                return;
            }
            case Stage::NodePrefetch:
                prefetchRank(lane.node->bits, lane.row);
                lane.stage = Stage::NodeBegin;
                return;
            case Stage::NodeBegin:
                lane.probe = beginBitAndRank(lane.node->bits, lane.row);
                lane.stage = Stage::NodeFinish;
                return;
            case Stage::NodeFinish: {
                // One level of stepLF.
                const auto [bit, ones] = finishBitAndRank(lane.node->bits, lane.probe);
                lane.row = bit ? ones : lane.row - ones;
                const int32_t child = bit ? lane.node->child1 : lane.node->child0;
                if (child < 0) {
                    lane.row += index_.symbol_starts[static_cast<unsigned>(-1 - child)];
                    ++lane.steps;
                    lane.stage = Stage::MarkPrefetch;
                } else {
                    lane.node = &index_.nodes[static_cast<uint32_t>(child)];
                    lane.stage = Stage::NodePrefetch;
                }
                return;
            }
            case Stage::Idle: return;
        }
    }

    const CodexShelf& shelf_;
    const CodexIndex& index_;
    const uint64_t step_allowance_;
    std::array<Lane, kLanes> lanes_;
};

}  // namespace

std::vector<Result<Attribution>> attributePhrases(const CodexShelf& shelf, std::span<const ProvenancePhrase> phrases,
                                                  std::span<const size_t> which, size_t workers,
                                                  uint64_t step_allowance) {
    std::vector<LocateLanes::Outcome> attributions(which.size(), Attribution{});
    std::atomic<size_t> next{0};
    runParallelTasks(std::min(workers, (which.size() + LocateLanes::kLanes - 1) / LocateLanes::kLanes), workers,
                     [&](size_t) {
                         LocateLanes(shelf, step_allowance)
                             .run([&]() -> std::optional<std::pair<const ProvenancePhrase*, LocateLanes::Outcome*>> {
                                 const size_t i = next.fetch_add(1, std::memory_order_relaxed);
                                 if (i >= which.size()) return std::nullopt;
                                 return std::pair{&phrases[which[i]], &attributions[i]};
                             });
                     });
    return attributions;
}

std::vector<PhrasePiece> cutAtSeams(const CodexShelf& shelf, const ProvenancePhrase& phrase, uint64_t position) {
    std::vector<PhrasePiece> pieces;
    const uint64_t end = position + phrase.length;
    uint64_t at = position;  // the next piece starts here in the shelf text
    for (size_t file = fileOfPosition(shelf, position); at < end; ++file) {
        const uint64_t piece_end = std::min(end, fileEnd(shelf, file));
        pieces.push_back({.start = static_cast<uint32_t>(phrase.start + (at - position)),
                          .length = static_cast<uint32_t>(piece_end - at),
                          .file = file});
        at = piece_end;
    }
    return pieces;
}

}  // namespace prask
