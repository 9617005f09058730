#include "corpus/body_gaps.h"

#include <cstring>

namespace prask {

uint64_t closeBodyGaps(std::span<std::string_view> bodies, std::span<const uint64_t> slot_sizes) {
    auto gapOf = [&](size_t i) { return slot_sizes[i] - bodies[i].size(); };
    uint64_t moved = 0;
    auto moveBy = [&](size_t i, int64_t distance) {
        std::string_view& body = bodies[i];
        if (body.empty() || distance == 0) return;
        char* to = const_cast<char*>(body.data()) + distance;
        std::memmove(to, body.data(), body.size());
        body = {to, body.size()};
        moved += body.size();
    };

    // gapsBefore(i), the unused bytes of the slots before slot i, never
    // decreases; it is constant along a run of bodies between two gaps. Body
    // i lands `stay - gapsBefore(i)` bytes from where it was read, `stay`
    // being the gapsBefore value of the run that does not move: the heaviest.
    uint64_t gaps = 0, runBytes = 0, heaviest = 0, stay = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        runBytes += bodies[i].size();
        if (gapOf(i) == 0) continue;
        if (runBytes > heaviest) {
            heaviest = runBytes;
            stay = gaps;
        }
        gaps += gapOf(i);
        runBytes = 0;
    }
    if (runBytes > heaviest) stay = gaps;

    // Bodies after the staying run move down, each to just behind the one
    // before it, so front to back no body is overwritten before it moved.
    // Those before it move up, back to front for the same reason. The two
    // groups land on either side of the staying run.
    uint64_t gapsBefore = 0;
    size_t up = bodies.size();  // bodies [0, up) have gapsBefore below `stay`
    uint64_t gapsBeforeUp = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (up == bodies.size() && gapsBefore >= stay) {
            up = i;
            gapsBeforeUp = gapsBefore;
        }
        if (gapsBefore > stay) moveBy(i, -static_cast<int64_t>(gapsBefore - stay));
        gapsBefore += gapOf(i);
    }
    if (up == bodies.size()) gapsBeforeUp = gapsBefore;
    for (size_t i = up; i-- > 0;) {
        gapsBeforeUp -= gapOf(i);
        moveBy(i, static_cast<int64_t>(stay - gapsBeforeUp));
    }
    return moved;
}

}  // namespace prask
