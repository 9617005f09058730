/*
 * Simulates an NFA program over a text in two ways that share the same position and look checks.
 * referenceMatchedPatterns moves all threads forward one byte at a time, with a fresh StateSet per
 * position, and collects the numbers of the Match states reached; referenceMatches and
 * referenceAnyLineMatches reduce that to yes or no. referenceFind explores one start at a time,
 * depth first, because the state sets keep neither the start nor the priority of a thread. In
 * both, a look state lets a thread through only when lookPasses holds at that position.
 */
#include "support/reference_nfa.h"

#include <utility>
#include <vector>

#include "common/bytes.h"
#include "pattern/unicode/unicode_word_table.h"

namespace prask::test {

namespace {

struct PositionFlags {
    bool line_start = false;
    bool line_end = false;
    bool text_start = false;
    bool text_end = false;
};

// Bytes are read as unsigned, so that 0xC3 compares as 195 and not as a negative char.
uint8_t byteAt(std::string_view text, uint64_t i) { return static_cast<uint8_t>(text[i]); }

// The code point when `bytes` is exactly one well-formed UTF-8 character.
std::optional<uint32_t> decodeWhole(std::string_view bytes) {
    const uint64_t n = bytes.size();
    if (n == 0 || n > 4) return std::nullopt;
    const uint8_t lead = byteAt(bytes, 0);
    // The lead byte fixes the length and gives the top bits. A continuation byte (0x80 to 0xBF)
    // fits none of the branches, so a slice that begins inside a character is refused.
    uint64_t expected = 0;
    uint32_t cp = 0;
    if (lead < 0x80) {
        expected = 1;
        cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        expected = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        expected = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        expected = 4;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (expected != n) return std::nullopt;
    for (uint64_t i = 1; i < n; ++i) {
        const uint8_t b = byteAt(bytes, i);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point that needs a sequence of n bytes, indexed by n. C0 AF decodes to 0x2F,
    // which is below 0x80 for n = 2, so it is refused.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n]) return std::nullopt;  // overlong
    // Surrogates are not characters: ED A0 80 would give 0xD800.
    if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
    // The lead test lets F4 to F7 through in full, so values past the last code point are caught
    // here: F4 90 80 80 gives 0x110000.
    if (cp > 0x10FFFF) return std::nullopt;
    return cp;
}

bool isWordCodePoint(uint32_t cp) { return cp < 0x80 ? isWordByte(static_cast<uint8_t>(cp)) : isUnicodeWordChar(cp); }

PositionFlags positionFlags(std::string_view text, uint64_t p, const ReferenceContext& context) {
    const uint64_t n = text.size();
    PositionFlags flags;
    flags.text_start = p == 0;
    flags.text_end = p == n;
    if (!context.multi_line) {
        flags.line_start = flags.text_start;
        flags.line_end = flags.text_end;
        return flags;
    }
    // With the option set, the end of "a\n" (p = 2) is a line end but no line start. An empty text
    // keeps both, because p == 0 is tested first; that order also keeps text[p - 1] in range, as p
    // == n does for text[p].
    const bool final_newline = context.final_newline_ends_text && p == n;
    flags.line_start = p == 0 || (text[p - 1] == '\n' && !final_newline);
    flags.line_end = p == n || text[p] == '\n';
    return flags;
}

// Whether an attempt may start at position p.
bool attemptAllowed(std::string_view text, uint64_t p, const ReferenceContext& context) {
    const uint64_t n = text.size();
    // With multi_line, anchored is not read. The refusal concerns new attempts only: a thread that
    // started earlier may still reach position n and match there.
    if (context.multi_line) {
        return !(context.final_newline_ends_text && p == n && n > 0 && text[n - 1] == '\n');
    }
    return !context.anchored || p == 0;
}

bool lookPasses(const NfaState& state, const PositionFlags& pos, const ReferenceCharContext& chars) {
    switch (state.kind) {
        case NfaKind::AssertStart: return pos.line_start;
        case NfaKind::AssertEnd: return pos.line_end;
        case NfaKind::AssertTextStart: return pos.text_start;
        case NfaKind::AssertTextEnd: return pos.text_end;
        case NfaKind::AssertWord: {
            // Bits 0 and 1 are the answers with no word character before, bits 2 and 3 those with
            // one; within each pair the higher bit is for a word character after.
            const uint8_t mask = state.mask & 15;
            if (!wordMaskAllows(mask, chars.word_before, chars.word_after)) return false;
            if (mask & 1) {
                // A side matters when changing it alone can change the answer. Mask 9 (both sides
                // alike) gives 1 against 2 for the side before and unequal bits for the side
                // after, so it needs both valid. Mask 5 gives 1 against 1, so an invalid side
                // before does no harm, but it still needs the side after.
                const bool depends_before = (mask & 3) != (mask >> 2);
                const bool depends_after = ((mask & 1) != ((mask >> 1) & 1)) || (((mask >> 2) & 1) != (mask >> 3));
                if (!chars.before_valid && depends_before) return false;
                if (!chars.after_valid && depends_after) return false;
            }
            return true;
        }
        default: return false;
    }
}

// Pattern number of every Match state: its order among the Match states.
std::vector<uint32_t> patternNumbers(const NfaProgram& program) {
    // States of other kinds keep 0, which means nothing for them; callers check for Match before
    // reading a number.
    std::vector<uint32_t> numbers(program.states.size(), 0);
    uint32_t next = 0;
    for (size_t s = 0; s < program.states.size(); ++s) {
        if (program.states[s].kind == NfaKind::Match) numbers[s] = next++;
    }
    return numbers;
}

// The state set of one position: the byte and Match states reached through
// epsilon edges from the seeds added so far.
class StateSet {
public:
    // The flags and the character context are worked out once, since all states in the set stand
    // at the same position p. The set keeps a reference to the program, which must outlive it.
    StateSet(const NfaProgram& program, std::string_view text, uint64_t p, const ReferenceContext& context)
        : program_(program),
          visited_(program.states.size(), false),
          pos_(positionFlags(text, p, context)),
          chars_(referenceCharContext(text, p, context.unicode_word)) {}

    // Follows epsilon edges from the seed with an explicit stack. visited_ lasts across calls, so
    // a state that several seeds reach enters members_ once, and loops of epsilon edges end.
    void add(uint32_t seed) {
        std::vector<uint32_t> pending{seed};
        while (!pending.empty()) {
            const uint32_t s = pending.back();
            pending.pop_back();
            if (visited_[s]) continue;
            visited_[s] = true;
            const NfaState& state = program_.states[s];
            switch (state.kind) {
                case NfaKind::ByteClass:
                case NfaKind::Match: members_.push_back(s); break;
                case NfaKind::Split:
                    pending.push_back(state.second);
                    pending.push_back(state.next);
                    break;
                default:
                    // A look that fails here stays marked as visited, which is right because it
                    // would fail again for any other seed at this position. Kinds that lookPasses
                    // does not know end the thread.
                    if (lookPasses(state, pos_, chars_)) pending.push_back(state.next);
                    break;
            }
        }
    }

    const std::vector<uint32_t>& members() const { return members_; }

private:
    const NfaProgram& program_;
    std::vector<bool> visited_;
    std::vector<uint32_t> members_;
    PositionFlags pos_;
    ReferenceCharContext chars_;
};

}  // namespace

ReferenceCharContext referenceCharContext(std::string_view text, uint64_t p, bool unicode_word) {
    const uint64_t n = text.size();
    ReferenceCharContext chars;
    if (p > 0 && p <= n) {
        const uint8_t before = byteAt(text, p - 1);
        if (!unicode_word || before < 0x80) {
            chars.word_before = isWordByte(before);
        } else {
            // Invalid until a whole character is found that ends exactly at p; word_before stays
            // false meanwhile. After C3 A9 (p = 2) the two-byte slice gives U+00E9, while at p = 1
            // no slice fits and the side stays invalid.
            chars.before_valid = false;
            for (uint64_t len = 2; len <= 4 && len <= p; ++len) {
                if (auto cp = decodeWhole(text.substr(p - len, len))) {
                    chars.before_valid = true;
                    chars.word_before = isWordCodePoint(*cp);
                }
            }
        }
    }
    if (p < n) {
        const uint8_t after = byteAt(text, p);
        if (!unicode_word || after < 0x80) {
            chars.word_after = isWordByte(after);
        } else {
            chars.after_valid = false;
            // At most one length can succeed, because the lead byte demands its own length, so
            // going on after a hit changes nothing.
            for (uint64_t len = 2; len <= 4 && p + len <= n; ++len) {
                if (auto cp = decodeWhole(text.substr(p, len))) {
                    chars.after_valid = true;
                    chars.word_after = isWordCodePoint(*cp);
                }
            }
        }
    }
    return chars;
}

uint64_t referenceMatchedPatterns(const NfaProgram& program, std::string_view text, const ReferenceContext& context) {
    const std::vector<uint32_t> numbers = patternNumbers(program);
    uint64_t matched = 0;
    std::vector<uint32_t> threads;  // byte states alive before position p
    // Runs up to and including position n, where no byte is left to read but Match states and
    // looks at the end still count. For a program that matches the byte b, on "ab": the start
    // state fails on a at 0, takes b at 1, and Match is found at 2.
    for (uint64_t p = 0;; ++p) {
        StateSet here(program, text, p, context);
        for (uint32_t s : threads) here.add(s);
        // Seeding the start state again at each allowed position is what lets a match begin
        // anywhere.
        if (attemptAllowed(text, p, context)) here.add(program.start);
        threads.clear();
        for (uint32_t s : here.members()) {
            const NfaState& state = program.states[s];
            if (state.kind == NfaKind::Match) {
                // Numbers wrap at 64, so pattern 64 shares bit 0 with pattern 0.
                matched |= uint64_t{1} << (numbers[s] % 64);
            } else if (p < text.size() && state.bytes.contains(byteAt(text, p))) {
                // May push the same target twice; the next StateSet drops the duplicates.
                threads.push_back(state.next);
            }
        }
        if (p == text.size()) return matched;
    }
}

bool referenceMatches(const NfaProgram& program, std::string_view text, const ReferenceContext& context) {
    return referenceMatchedPatterns(program, text, context) != 0;
}

bool referenceAnyLineMatches(const NfaProgram& program, std::string_view buffer, const ReferenceContext& context) {
    ReferenceContext line_context = context;
    line_context.multi_line = false;
    uint64_t p = 0;
    // An empty buffer has no lines, so the answer is false even for a program that matches the
    // empty text. "a\n\nb" gives the three lines "a", "" and "b".
    while (p < buffer.size()) {
        uint64_t end = buffer.find('\n', p);
        if (end == std::string_view::npos) end = buffer.size();
        if (referenceMatches(program, buffer.substr(p, end - p), line_context)) return true;
        p = end + 1;
    }
    return false;
}

std::optional<ReferenceSpan> referenceFind(const NfaProgram& program, std::string_view text,
                                           const ReferenceContext& context) {
    const uint64_t n = text.size();
    const size_t count = program.states.size();
    for (uint64_t start = 0; start <= n; ++start) {
        if (!attemptAllowed(text, start, context)) continue;
        // Depth-first in priority order; the stack holds (state, position)
        // with the next one to explore on top.
        std::vector<bool> visited(count * (n + 1), false);
        // Entries are pairs of state and position, because threads of one attempt stand at
        // different positions at the same time.
        std::vector<std::pair<uint32_t, uint64_t>> stack{{program.start, start}};
        while (!stack.empty()) {
            auto [s, p] = stack.back();
            stack.pop_back();
            // Without this check a loop of epsilon edges, as from a repeated empty match, would
            // never end. The index gives each position its own row of count states.
            if (visited[p * count + s]) continue;
            visited[p * count + s] = true;
            const NfaState& state = program.states[s];
            switch (state.kind) {
                // The first Match popped has the highest priority, even if a longer one exists:
                // a|ab on "ab" gives the span 0 to 1 when a is the Split's first target.
                case NfaKind::Match: return ReferenceSpan{start, p};
                case NfaKind::ByteClass:
                    if (p < n && state.bytes.contains(byteAt(text, p))) stack.emplace_back(state.next, p + 1);
                    break;
                case NfaKind::Split:
                    // Pushed in reverse, so that the first target is popped and fully explored
                    // before the second.
                    stack.emplace_back(state.second, p);
                    stack.emplace_back(state.next, p);
                    break;
                default:
                    if (lookPasses(state, positionFlags(text, p, context),
                                   referenceCharContext(text, p, context.unicode_word))) {
                        stack.emplace_back(state.next, p);
                    }
                    break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace prask::test
