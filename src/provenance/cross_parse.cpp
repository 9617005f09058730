#include "provenance/cross_parse.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <optional>

#include "provenance/rrr_tables.h"
#include "system/parallel_tasks.h"

namespace prask {

namespace {

// One step: the longest phrase that ends at `end` (> 0) and occurs in the
// shelf text, or the byte before `end` alone when it occurs nowhere.
ProvenancePhrase longestPhraseEndingAt(const CodexIndex& index, std::string_view text, uint64_t end) {
    RowInterval interval = fullInterval(index);
    uint64_t k = end;
    while (k > 0) {
        const RowInterval next = extendLeft(index, interval, static_cast<uint8_t>(text[k - 1]));
        if (next.empty()) break;
        interval = next;
        --k;
    }
    if (k == end) return {static_cast<uint32_t>(end - 1), 1, 0, 0};
    return {static_cast<uint32_t>(k), static_cast<uint32_t>(end - k), interval.size(), interval.lo};
}

uint64_t endOf(const ProvenancePhrase& phrase) { return uint64_t{phrase.start} + phrase.length; }

// The steps from `end` leftwards until the parse has passed `stop`, right to left.
std::vector<ProvenancePhrase> parseLeftwards(const CodexIndex& index, std::string_view text, uint64_t end,
                                             uint64_t stop) {
    std::vector<ProvenancePhrase> steps;
    while (end > stop) {
        steps.push_back(longestPhraseEndingAt(index, text, end));
        end = steps.back().start;
    }
    return steps;
}

// Parses several pieces at once on one thread. Every rank of a parse waits
// on memory (a large index is seldom in cache) and the parse's next rank
// depends on it; so each lane holds one piece's parse, and the lanes take
// turns, one memory stage each: prefetch what the rank reads, read the
// directories and classes (prefetching the block's offset), finish the rank.
// The steps are those of longestPhraseEndingAt.
class LaneParser {
public:
    static constexpr size_t kLanes = 8;

    struct Piece {
        uint64_t end = 0;    // the parse starts here
        uint64_t floor = 0;  // and stops once a step ends at or below it
        std::vector<ProvenancePhrase>* steps = nullptr;
    };

    LaneParser(const CodexIndex& index, std::string_view text) : index_(index), text_(text) {}

    // Parses pieces until `next` gives no more. A step that would reach
    // below its piece's floor (when that is above 0) is given up, and so is
    // the rest of the piece: its steps so far are kept. Throws std::bad_alloc.
    template <typename NextPiece>
    void run(NextPiece next) {
        bool more = true;
        for (;;) {
            size_t busy = 0;
            for (Lane& lane : lanes_) {
                if (lane.stage == Stage::Idle && more) {
                    const std::optional<Piece> piece = next();
                    if (piece) startPiece(lane, *piece);
                    else more = false;
                }
                if (lane.stage == Stage::Idle) continue;
                advance(lane);
                ++busy;
            }
            if (busy == 0 && !more) return;
        }
    }

private:
    enum class Stage : uint8_t { Idle, Prefetch, Begin, Finish };

    struct Lane {
        Stage stage = Stage::Idle;
        Piece piece;
        uint64_t end = 0;      // end of the step in progress
        uint64_t k = 0;        // its matched part is text[k, end)
        RowInterval interval;  // the rows of that part
        LeftWalk walk;         // of text[k - 1], being put in front
        RankProbe probe_lo, probe_hi;
        bool shared_block = false;  // probe_lo serves both ends
    };

    void startPiece(Lane& lane, const Piece& piece) {
        lane.piece = piece;
        lane.end = piece.end;
        startStep(lane);
    }

    void startStep(Lane& lane) {
        lane.interval = fullInterval(index_);
        lane.k = lane.end;
        startByte(lane);
    }

    // extendLeft of the lane's interval by text[k - 1], or the end of the step.
    void startByte(Lane& lane) {
        if (lane.k == 0) return endStep(lane);
        if (lane.k == lane.piece.floor) {
            lane.stage = Stage::Idle;  // below the floor: left to the join
            return;
        }
        lane.walk = startLeftWalk(index_, lane.interval, static_cast<uint8_t>(text_[lane.k - 1]));
        continueByte(lane);
    }

    // The next rank of the walk, or its result: a longer part, or the end of the step.
    void continueByte(Lane& lane) {
        if (lane.walk.node) {
            lane.stage = Stage::Prefetch;
            return;
        }
        if (lane.walk.rows.empty()) return endStep(lane);
        lane.interval = lane.walk.rows;
        --lane.k;
        startByte(lane);
    }

    void endStep(Lane& lane) {
        const ProvenancePhrase step =
            lane.k == lane.end
                ? ProvenancePhrase{static_cast<uint32_t>(lane.end - 1), 1, 0, 0}
                : ProvenancePhrase{static_cast<uint32_t>(lane.k), static_cast<uint32_t>(lane.end - lane.k),
                                   lane.interval.size(), lane.interval.lo};
        lane.piece.steps->push_back(step);
        lane.end = step.start;
        if (lane.end <= lane.piece.floor) {
            lane.stage = Stage::Idle;
            return;
        }
        startStep(lane);
    }

    void advance(Lane& lane) {
        LeftWalk& walk = lane.walk;
        const Bitvector& bits = walk.node->bits;
        switch (lane.stage) {
            case Stage::Prefetch:
                prefetchRank(bits, walk.lo);
                prefetchRank(bits, walk.hi);
                lane.stage = Stage::Begin;
                return;
            case Stage::Begin:
                lane.probe_lo = beginRank(bits, walk.lo);
                // Both ends in one RRR block: it is read once.
                lane.shared_block = bits.kind == BitvectorKind::Rrr && walk.lo % kRrrBlockBits != 0 &&
                                    walk.hi / kRrrBlockBits == walk.lo / kRrrBlockBits;
                if (!lane.shared_block) lane.probe_hi = beginRank(bits, walk.hi);
                lane.stage = Stage::Finish;
                return;
            case Stage::Finish: {
                const RankPair ones = lane.shared_block
                                          ? finishRankPair(bits, lane.probe_lo, walk.hi)
                                          : RankPair{finishRank(bits, lane.probe_lo), finishRank(bits, lane.probe_hi)};
                stepLeftWalk(index_, walk, ones);
                return continueByte(lane);
            }
            case Stage::Idle: return;
        }
    }

    const CodexIndex& index_;
    std::string_view text_;
    std::array<Lane, kLanes> lanes_;
};

}  // namespace

std::vector<ProvenancePhrase> crossParse(const CodexIndex& index, std::string_view text, size_t workers,
                                         size_t piece_bytes) {
    const uint64_t length = text.size();
    piece_bytes = std::max<size_t>(piece_bytes, 1);
    // No more pieces than lanes: each lane then parses one.
    const uint64_t pieces =
        workers > 1 ? std::min<uint64_t>(length / piece_bytes, uint64_t{workers} * LaneParser::kLanes) : 0;
    if (pieces < 2) {
        std::vector<ProvenancePhrase> phrases = parseLeftwards(index, text, length, 0);
        std::reverse(phrases.begin(), phrases.end());
        return phrases;
    }

    // Piece j spans [bounds[j], bounds[j + 1]); its parse starts at its end
    // and runs on into the piece before it by an eighth of a piece, where the
    // parse of that piece mostly meets it.
    std::vector<uint64_t> bounds(pieces + 1);
    for (uint64_t j = 0; j <= pieces; ++j) bounds[j] = length * j / pieces;
    const uint64_t overlap = length / pieces / 8;
    std::vector<std::vector<ProvenancePhrase>> speculated(pieces);
    std::atomic<uint64_t> next_piece{0};
    std::vector<uint8_t> failed(workers, 0);  // one byte each: written by several threads
    runParallelTasks(workers, workers, [&](size_t worker) {
        try {
            LaneParser(index, text).run([&]() -> std::optional<LaneParser::Piece> {
                const uint64_t j = next_piece.fetch_add(1, std::memory_order_relaxed);
                if (j >= pieces) return std::nullopt;
                return LaneParser::Piece{bounds[j + 1], bounds[j] > overlap ? bounds[j] - overlap : 0, &speculated[j]};
            });
        } catch (const std::bad_alloc&) {
            failed[worker] = 1;
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();

    // From the right: where the parse starts a step that the parse of the
    // piece holding it, or the overlap of the piece after, also started, take
    // that parse's remaining steps; elsewhere take one step.
    std::vector<ProvenancePhrase> phrases;
    uint64_t end = length;
    uint64_t j = pieces - 1;
    const auto takeFrom = [&](uint64_t piece) {
        const std::vector<ProvenancePhrase>& steps = speculated[piece];
        // The steps run right to left, so their ends fall.
        const auto at = std::lower_bound(steps.begin(), steps.end(), end,
                                         [](const ProvenancePhrase& step, uint64_t e) { return endOf(step) > e; });
        if (at == steps.end() || endOf(*at) != end) return false;
        phrases.insert(phrases.end(), at, steps.end());
        end = steps.back().start;
        return true;
    };
    while (end > 0) {
        while (j > 0 && end <= bounds[j]) --j;
        if (takeFrom(j) || (j + 1 < pieces && takeFrom(j + 1))) continue;
        phrases.push_back(longestPhraseEndingAt(index, text, end));
        end = phrases.back().start;
    }
    std::reverse(phrases.begin(), phrases.end());
    return phrases;
}

}  // namespace prask
