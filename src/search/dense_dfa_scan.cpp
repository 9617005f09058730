#include "search/dense_dfa_scan.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "search/skip_set.h"

namespace prask {
namespace {

// `before` of a line that has no byte yet.
constexpr uint32_t kNoByte = kUnknownState;
constexpr uint64_t kChunkBytes = 65536;

uint8_t at(std::string_view text, size_t i) { return static_cast<uint8_t>(text[i]); }

// Steps over class tables.
struct ClassStep {
    const uint32_t* t1;
    const uint32_t* t2;
    const uint8_t* class_of;
    uint32_t start;
    uint32_t limit;

    explicit ClassStep(const DenseDfa& dfa)
        : t1(dfa.T1.data()), t2(dfa.T2.data()), class_of(dfa.class_of.data()), start(dfa.start),
          limit(dfa.match_limit) {}
    uint32_t next(uint32_t s, uint8_t b) const { return t1[s + class_of[b]]; }
    uint32_t end(uint32_t s, uint8_t b) const { return t2[s + class_of[b]]; }
};

// Steps over the byte-indexed copies: no class lookup.
struct ByteStep {
    const uint32_t* t1;
    const uint32_t* t2;
    uint32_t start;
    uint32_t limit;

    explicit ByteStep(const DenseByteTables& tables)
        : t1(tables.T1.data()), t2(tables.T2.data()), start(tables.start), limit(tables.match_limit) {}
    uint32_t next(uint32_t s, uint8_t b) const { return t1[s + b]; }
    uint32_t end(uint32_t s, uint8_t b) const { return t2[s + b]; }
};

// One run of lines: s is the state before the byte at p, `before` the state
// before the byte at p - 1 (kNoByte at a line start).
struct Lane {
    const uint8_t* p;
    const uint8_t* end;
    uint32_t s;
    uint32_t before;
};

// Consumes one byte; true when a line that ends at it (a '\n') matched. The
// caller tests the new state against the limit.
template <typename Step>
inline bool stepLane(Lane& lane, const Step& step, bool matches_empty) {
    uint8_t b = *lane.p;
    if (b == '\n') [[unlikely]] {
        bool hit = lane.before == kNoByte ? matches_empty : step.end(lane.before, lane.p[-1]) < step.limit;
        lane.s = step.start;
        lane.before = kNoByte;
        ++lane.p;
        return hit;
    }
    lane.before = lane.s;
    lane.s = step.next(lane.s, b);
    ++lane.p;
    return false;
}

// The rest of a lane alone; at its end a last line without '\n' gets its end
// step.
template <typename Step>
bool finishLane(Lane& lane, const Step& step, bool matches_empty) {
    while (lane.p < lane.end) {
        if (stepLane(lane, step, matches_empty) || lane.s < step.limit) return true;
    }
    return lane.before != kNoByte && step.end(lane.before, lane.p[-1]) < step.limit;
}

// The position after the first '\n' in [from, end), or end.
uint64_t cutAfterNewline(std::string_view buffer, uint64_t from, uint64_t end) {
    if (from >= end) return end;
    const void* hit = std::memchr(buffer.data() + from, '\n', end - from);
    return hit == nullptr ? end : static_cast<uint64_t>(static_cast<const char*>(hit) - buffer.data()) + 1;
}

// Four independent dependency chains: each chunk of about 64 KiB is cut at
// newlines into four lanes, run in lock step and then finished one by one.
template <typename Step>
bool scanFourLanes(const Step& step, bool matches_empty, std::string_view buffer) {
    const auto* base = reinterpret_cast<const uint8_t*>(buffer.data());
    uint64_t n = buffer.size();
    for (uint64_t c = 0; c < n;) {
        uint64_t e = c + kChunkBytes >= n ? n : cutAfterNewline(buffer, c + kChunkBytes, n);
        uint64_t q = (e - c) / 4;
        uint64_t b1 = e - c <= 3 ? c : cutAfterNewline(buffer, c + q, e);
        uint64_t b2 = b1 < c + 2 * q ? cutAfterNewline(buffer, c + 2 * q, e) : b1;
        uint64_t b3 = b2 < c + 3 * q ? cutAfterNewline(buffer, c + 3 * q, e) : b2;
        Lane l0{base + c, base + b1, step.start, kNoByte};
        Lane l1{base + b1, base + b2, step.start, kNoByte};
        Lane l2{base + b2, base + b3, step.start, kNoByte};
        Lane l3{base + b3, base + e, step.start, kNoByte};
        uint64_t common = std::min({b1 - c, b2 - b1, b3 - b2, e - b3});
        for (uint64_t k = 0; k < common; ++k) {
            bool hit = stepLane(l0, step, matches_empty);
            hit |= stepLane(l1, step, matches_empty);
            hit |= stepLane(l2, step, matches_empty);
            hit |= stepLane(l3, step, matches_empty);
            uint32_t limit = step.limit;
            if (hit | (l0.s < limit) | (l1.s < limit) | (l2.s < limit) | (l3.s < limit)) return true;
        }
        for (Lane* lane : {&l0, &l1, &l2, &l3}) {
            if (finishLane(*lane, step, matches_empty)) return true;
        }
        c = e;
    }
    return false;
}

// Line by line with the class tables: at the start state, jump to the next
// byte of the accelerator; with dead-end search, a line that reached the dead
// state is left at once.
bool scanLinesStepping(const DenseDfa& dfa, std::string_view buffer) {
    ClassStep step(dfa);
    const ByteSetPlan* skip = dfa.accelerator ? &*dfa.accelerator : nullptr;
    uint64_t n = buffer.size();
    uint32_t s = step.start;
    uint32_t before = kNoByte;
    for (uint64_t i = 0; i < n;) {
        uint8_t b = at(buffer, i);
        if (b == '\n') {
            bool hit = before == kNoByte ? dfa.matches_empty : step.end(before, at(buffer, i - 1)) < step.limit;
            if (hit) return true;
            s = step.start;
            before = kNoByte;
            ++i;
            continue;
        }
        if (skip != nullptr && s == step.start) {
            Position found = skipToByteSet(*skip, buffer, i);
            // Bytes outside the set keep the start state and end no match,
            // whatever follows them.
            if (!found) return false;
            if (*found != i) {
                i = *found;
                before = at(buffer, i - 1) == '\n' ? kNoByte : step.start;
                b = at(buffer, i);
                if (b == '\n') continue;
            }
        }
        before = s;
        s = step.next(s, b);
        ++i;
        if (s < step.limit) return true;
        if (dfa.dead_ends_search && s == dfa.dead && i < n && at(buffer, i) != '\n') {
            uint64_t next_line = cutAfterNewline(buffer, i, n);
            if (next_line == n) return false;
            s = step.start;
            before = kNoByte;
            i = next_line;
        }
    }
    return before != kNoByte && step.end(before, at(buffer, n - 1)) < step.limit;
}

}  // namespace

bool matchLineDenseDfa(const DenseDfa& dfa, std::string_view text) {
    uint64_t n = text.size();
    if (n == 0) return dfa.matches_empty;
    ClassStep step(dfa);
    uint32_t s = step.start;
    if (s < step.limit) return true;
    if (dfa.accelerator) {
        for (uint64_t i = 0;;) {
            if (s == step.start) {
                Position found = skipToByteSet(*dfa.accelerator, text, i);
                if (!found) return step.end(step.start, at(text, n - 1)) < step.limit;
                i = *found;
            }
            if (i == n - 1) return step.end(s, at(text, i)) < step.limit;
            s = step.next(s, at(text, i));
            ++i;
            if (s < step.limit) return true;
        }
    }
    for (uint64_t i = 0; i + 1 < n; ++i) {
        s = step.next(s, at(text, i));
        if (s < step.limit) return true;
        if (dfa.dead_ends_search && s == dfa.dead) return false;
    }
    return step.end(s, at(text, n - 1)) < step.limit;
}

MatchVerdict matchDenseDfaWordStart(const DenseDfa& dfa, std::string_view text) {
    uint64_t n = text.size();
    if (n == 0) return {dfa.matches_empty, 1};
    if (dfa.ascii_only && at(text, 0) >= 0x80) return kUndecided;
    uint32_t s = isWordByte(at(text, 0)) ? dfa.word_start : dfa.start;
    if (s < dfa.match_limit) return {1, 1};
    for (uint64_t i = 1; i < n; ++i) {
        uint8_t b = at(text, i);
        if (dfa.ascii_only && b >= 0x80) return kUndecided;
        const std::vector<uint32_t>& table = isWordByte(b) ? dfa.T3 : dfa.T1;
        s = table[s + dfa.class_of[at(text, i - 1)]];
        if (s < dfa.match_limit) return {1, 1};
        if (dfa.dead_ends_search && s == dfa.dead) return {0, 1};
    }
    return {dfa.T2[s + dfa.class_of[at(text, n - 1)]] < dfa.match_limit, 1};
}

bool scanLinesDenseDfa(const DenseDfa& dfa, std::string_view buffer) {
    if (buffer.empty()) return false;
    if (dfa.start < dfa.match_limit) {
        // Every non-empty line matches at its start.
        bool only_newlines = std::ranges::all_of(buffer, [](char c) { return c == '\n'; });
        return !only_newlines || dfa.matches_empty;
    }
    if (dfa.accelerator || dfa.dead_ends_search) return scanLinesStepping(dfa, buffer);
    if (dfa.byte_tables) return scanFourLanes(ByteStep(*dfa.byte_tables), dfa.matches_empty, buffer);
    return scanFourLanes(ClassStep(dfa), dfa.matches_empty, buffer);
}

}  // namespace prask
