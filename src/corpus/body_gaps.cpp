#include "corpus/body_gaps.h"

#include <algorithm>
#include <cstring>

namespace prask {
GapCloser::GapCloser(std::span<std::string_view> bodies, const char* end, size_t parts, uint64_t min_part_bytes)
    : bodies_(bodies), gaps_before_(bodies.size()) {
    const size_t count = bodies.size();
    // gapsBefore(i), the unused bytes of the slots before slot i, never
    // decreases and is constant along a run of bodies between two gaps. Body
    // i moves by stay - gapsBefore(i), `stay` being the value of the run that
    // does not move: the heaviest.
    uint64_t gaps = 0, runBytes = 0, heaviest = 0;
    for (size_t i = 0; i < count; ++i) {
        gaps_before_[i] = gaps;
        const char* slotEnd = i + 1 < count ? bodies[i + 1].data() : end;
        uint64_t gap = static_cast<uint64_t>(slotEnd - bodies[i].data()) - bodies[i].size();
        runBytes += bodies[i].size();
        if (gap == 0) continue;
        if (runBytes > heaviest) {
            heaviest = runBytes;
            stay_ = gaps;
        }
        gaps += gap;
        runBytes = 0;
    }
    if (runBytes > heaviest) stay_ = gaps;
    const uint64_t reach = std::max(stay_, gaps - stay_);

    for (size_t i = 0; i < count; ++i) {
        if (gaps_before_[i] != stay_) moved_bytes_ += bodies[i].size();
    }
    if (moved_bytes_ == 0) return;  // no parts: nothing moves
    // Parts of about equal bytes to move.
    const uint64_t wanted = std::clamp<uint64_t>(moved_bytes_ / std::max<uint64_t>({4 * reach, min_part_bytes, 1}), 1, parts);
    uint64_t movedSoFar = 0;
    size_t first = 0;
    for (size_t i = 0; i < count; ++i) {
        if (gaps_before_[i] != stay_) movedSoFar += bodies[i].size();
        bool cut = parts_.size() + 1 < wanted && movedSoFar * wanted >= moved_bytes_ * (parts_.size() + 1);
        if (cut || i + 1 == count) {
            const char* partEnd = i + 1 < count ? bodies[i + 1].data() : end;
            parts_.push_back({first, i + 1, bodies[first].data(), partEnd, {}, {}});
            first = i + 1;
        }
    }
    // The ends of each part that its neighbours may overwrite.
    for (size_t p = 0; p < parts_.size(); ++p) {
        Part& part = parts_[p];
        const uint64_t span = static_cast<uint64_t>(part.end - part.begin);
        if (p > 0) part.head.resize(std::min(reach, span));
        if (p + 1 < parts_.size()) part.tail.resize(std::min(reach, span));
    }
}

void GapCloser::save(size_t p) {
    Part& part = parts_[p];
    if (!part.head.empty()) std::memcpy(part.head.data(), part.begin, part.head.size());
    if (!part.tail.empty()) std::memcpy(part.tail.data(), part.end - part.tail.size(), part.tail.size());
}

void GapCloser::moveBody(const Part& part, size_t i, int64_t distance) {
    std::string_view& body = bodies_[i];
    if (body.empty() || distance == 0) return;
    const char* from = body.data();
    const char* to = from + body.size();
    char* dst = const_cast<char*>(from) + distance;
    // The body's bytes in the saved ends are taken from the copies; the rest
    // from the block, where nobody else writes.
    const char* headEnd = part.begin + part.head.size();
    const char* tailBegin = part.end - part.tail.size();
    auto copyPiece = [&](const char* a, const char* b) {
        if (a >= b) return;
        char* out = dst + (a - from);
        if (a < headEnd) {
            std::memcpy(out, part.head.data() + (a - part.begin), static_cast<size_t>(b - a));
        } else if (a >= tailBegin) {
            std::memcpy(out, part.tail.data() + (a - tailBegin), static_cast<size_t>(b - a));
        } else {
            std::memmove(out, a, static_cast<size_t>(b - a));
        }
    };
    const char* h = std::clamp(headEnd, from, to);
    const char* t = std::clamp(tailBegin, h, to);
    // Upwards the highest piece goes first, downwards the lowest, so that no
    // piece lands on block bytes not yet copied.
    if (distance > 0) {
        copyPiece(t, to);
        copyPiece(h, t);
        copyPiece(from, h);
    } else {
        copyPiece(from, h);
        copyPiece(h, t);
        copyPiece(t, to);
    }
    body = {dst, body.size()};
}

void GapCloser::move(size_t p) {
    const Part& part = parts_[p];
    // Bodies after the staying run move down, each to just behind the one
    // before it, so front to back no body is overwritten before it moved;
    // those before it move up, back to front for the same reason. The two
    // groups land on either side of the staying run.
    for (size_t i = part.first; i < part.last; ++i) {
        if (gaps_before_[i] > stay_) moveBody(part, i, -static_cast<int64_t>(gaps_before_[i] - stay_));
    }
    for (size_t i = part.last; i-- > part.first;) {
        if (gaps_before_[i] < stay_) moveBody(part, i, static_cast<int64_t>(stay_ - gaps_before_[i]));
    }
}

uint64_t closeBodyGaps(std::span<std::string_view> bodies, const char* end) {
    GapCloser closer(bodies, end, 1);
    for (size_t p = 0; p < closer.parts(); ++p) closer.save(p);
    for (size_t p = 0; p < closer.parts(); ++p) closer.move(p);
    return closer.movedBytes();
}

}  // namespace prask
