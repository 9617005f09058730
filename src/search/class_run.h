// The class-run matcher: whether a buffer holds a run of at least min_len
// characters of one class, and the leftmost such run as a span, computed with
// 64-bit membership masks instead of an automaton. UTF-8 characters are
// decoded only where a buffer holds bytes of 0x80 or above.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pattern/forms/compiled_forms.h"
#include "search/match_span.h"

namespace prask {

enum class ClassRunResult : uint8_t { Match = 0, NoMatch = 1, Undecided = 2 };

struct ClassMask {
    uint64_t mask = 0;     // bit k: byte k is a member
    uint64_t covered = 0;  // min(count, 64)
};

// Membership of up to 64 bytes; the ASCII members of a UTF-8 class.
ClassMask maskClassBytes64(const ClassRunRecord& record, const char* bytes, uint64_t count);

// Consumes the character at `position` of `text` (a stray or malformed byte
// counts as one non-member character), updates `run` (the number of class
// characters ending here; 0 when this one is no member) and returns the
// position after it.
uint64_t stepClassRunUtf8(const ClassRunRecord& record, std::string_view text, uint64_t position, uint64_t& run);

// Match when the buffer holds a run of at least min_len class characters.
// Undecided when only characters beyond two bytes could complete a run and the
// record has no code point ranges. The record's class must exclude '\n' for a
// buffer of several lines to stand for its lines.
ClassRunResult matchClassRun(const ClassRunRecord& record, std::string_view buffer);

// The leftmost run of at least min_len characters inside text[start, end),
// extended greedily up to max_count characters (exactly min_len when the run
// is lazy). A record with min_len 0 is treated as min_len 1; a UTF-8 class
// needs its code point ranges for characters beyond two bytes.
std::optional<MatchSpan> findClassRun(const ClassRunRecord& record, std::string_view text, uint64_t start,
                                      uint64_t end);

}  // namespace prask
