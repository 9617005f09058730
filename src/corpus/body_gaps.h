// Closing the gaps of a block of bodies read into slots sized in advance.
//
// The packing load gives every listed file a slot of its listed size in one
// block, in corpus order, and reads it straight there. A slot is left partly
// or wholly unused when its file turned out binary, shrank or could not be
// read; the corpus wants its bodies back to back.
//
// The run of bodies between two gaps that holds the most bytes stays where
// it is: bodies before it move up and bodies after it move down, so the bytes
// moved are those outside that run. The moves can be shared out over several
// threads: the bodies are cut into parts of about equal bytes to move; no
// body moves farther than `reach` bytes, so the only bytes of a part that
// another part overwrites lie within `reach` of its ends, and each part first
// saves those (save), then, once every part has saved, moves its bodies
// (move).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace prask {

class GapCloser {
public:
    // `bodies[i]` is the filled front of slot i (possibly empty), which starts
    // at bodies[i].data() and ends where slot i + 1 starts, the last one at
    // `end`; the slots lie back to back. Plans for at most `parts` parts (at
    // least 1). Throws std::bad_alloc.
    // A part moves at least `min_part_bytes`, and four times the farthest
    // any body moves, so that saving its ends costs little next to moving.
    static constexpr uint64_t kMinPartBytes = 4 << 20;
    GapCloser(std::span<std::string_view> bodies, const char* end, size_t parts,
              uint64_t min_part_bytes = kMinPartBytes);

    size_t parts() const { return parts_.size(); }
    // Bytes the moves copy: those outside the staying run.
    uint64_t movedBytes() const { return moved_bytes_; }

    // Step one of a part: copies the bytes near its ends that its neighbours
    // may overwrite. Every part's step one comes before any part's step two.
    void save(size_t part);
    // Step two: moves the part's bodies into place and updates `bodies`.
    void move(size_t part);

private:
    struct Part {
        size_t first, last;  // bodies [first, last)
        const char* begin;   // its slots: [begin, end)
        const char* end;
        std::vector<char> head, tail;  // saved [begin, begin + head.size()) and [end - tail.size(), end)
    };

    void moveBody(const Part& part, size_t i, int64_t distance);

    std::span<std::string_view> bodies_;
    std::vector<uint64_t> gaps_before_;  // unused slot bytes before each slot
    uint64_t stay_ = 0;                  // gaps_before of the staying run
    uint64_t moved_bytes_ = 0;
    std::vector<Part> parts_;
};

// All steps on the calling thread. Returns the bytes moved.
uint64_t closeBodyGaps(std::span<std::string_view> bodies, const char* end);

}  // namespace prask
