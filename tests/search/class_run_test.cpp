/*
 * Checks the vectorless meaning of class runs: whether a text holds min_len class members in a
 * row, and where the leftmost such run lies. A slow decoder splits the text into characters, and
 * two oracles built on it give the expected answers for matchClassRun and findClassRun. Random
 * texts mix members with separators and broken UTF-8, and run against several kinds of record and
 * many run lengths around 64. Fixed cases at the end pin down block borders, character counting
 * and the cut at max_count.
 */
#include "search/class_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pattern/prefilter/class_run_record.h"
#include "pattern/unicode/unicode_word_table.h"
#include "search/exact_buffer.h"

namespace prask {
namespace {

using test::ExactBuffer;

// One decoded character of the scalar oracle: its byte length and whether it
// is a class member. Malformed bytes are one-byte non-members.
struct Char {
    // Offset in the whole text, not in the decoded window, so spans can be built from it directly.
    uint64_t at;
    uint64_t length;
    bool member;
};

bool rangesHold(const std::vector<CodePointRange>& ranges, uint32_t cp) {
    for (const CodePointRange& r : ranges) {
        // Both ends of a range belong to it.
        if (cp >= r.lo && cp <= r.hi) return true;
    }
    return false;
}

// Decodes the bytes in [from, to). A sequence that runs past to counts as malformed even if the
// text goes on, so a window can cut a character in two. With ascii_only set, valid multi-byte
// characters are still stepped over whole but are not members.
std::vector<Char> decodeOracle(const ClassRunRecord& record, std::string_view text, uint64_t from, uint64_t to,
                               bool ascii_only) {
    std::vector<Char> chars;
    for (uint64_t p = from; p < to;) {
        uint8_t b0 = static_cast<uint8_t>(text[p]);
        // A byte-exact record looks up every byte on its own; otherwise only ASCII bytes are
        // answered by the byte set.
        if (record.byte_exact || b0 < 0x80) {
            chars.push_back({p, 1, record.bytes.contains(b0)});
            ++p;
            continue;
        }
        // Continuation bytes 80 to BF and bytes from F8 up cannot start a character and get length
        // 0, which makes them malformed.
        uint64_t length = b0 >= 0xC0 && b0 < 0xE0 ? 2 : b0 >= 0xE0 && b0 < 0xF0 ? 3 : b0 >= 0xF0 && b0 < 0xF8 ? 4 : 0;
        uint32_t cp = length == 2 ? b0 & 0x1F : length == 3 ? b0 & 0x0F : b0 & 0x07;
        bool valid = length != 0 && p + length <= to;
        for (uint64_t k = 1; valid && k < length; ++k) {
            uint8_t next = static_cast<uint8_t>(text[p + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Rejects encodings longer than needed and surrogates. E0 80 80 decodes to 0, below the
        // least value 0x800 for three bytes; ED A0 80 decodes to D800.
        uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        valid = valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            // Moves on by a single byte, so the rest of a broken sequence is judged anew. The
            // truncated pair E4 B8 becomes two non-members.
            chars.push_back({p, 1, false});
            ++p;
            continue;
        }
        chars.push_back({p, length, !ascii_only && rangesHold(record.code_point_ranges, cp)});
        p += length;
    }
    return chars;
}

// Counts characters, not bytes; a single non-member sets the count back to zero.
uint64_t longest_run(const std::vector<Char>& chars) {
    uint64_t best = 0;
    uint64_t run = 0;
    for (const Char& c : chars) {
        run = c.member ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Without ranges the record cannot tell whether a character above ASCII is a member. A long enough
// ASCII run is a sure match all the same, but a miss is certain only if the text has no high byte;
// otherwise the answer is Undecided.
ClassRunResult matchOracle(const ClassRunRecord& record, std::string_view text) {
    bool no_ranges = !record.byte_exact && record.code_point_ranges.empty();
    if (longest_run(decodeOracle(record, text, 0, text.size(), no_ranges)) >= record.min_len) {
        return ClassRunResult::Match;
    }
    bool high = std::ranges::any_of(text, [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    return no_ranges && high ? ClassRunResult::Undecided : ClassRunResult::NoMatch;
}

std::optional<MatchSpan> findOracle(const ClassRunRecord& record, std::string_view text, uint64_t s, uint64_t e) {
    // Raised to at least 1, so a min_len of 0 yields no empty span and the index of the last
    // character below cannot wrap.
    uint64_t least = std::max<uint32_t>(record.min_len, 1);
    // A lazy run stops as soon as it is long enough; a greedy one goes on to max_count.
    uint64_t most = record.lazy ? least : record.max_count;
    std::vector<Char> chars = decodeOracle(record, text, s, e, false);
    for (size_t i = 0; i < chars.size();) {
        if (!chars[i].member) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < chars.size() && chars[j].member) ++j;
        // In "a bc defghij" with least 2, the run "a" is too short and is passed over, and "bc" is
        // taken at [2,4) although a longer run follows.
        if (j - i >= least) {
            const Char& last = chars[i + std::min<uint64_t>(j - i, most) - 1];
            return MatchSpan{chars[i].at, last.at + last.length};
        }
        // A run that was too short can be skipped whole, since any run starting inside it is
        // shorter still.
        i = j;
    }
    return std::nullopt;
}

ByteSet bytesOf(std::string_view members) {
    ByteSet set;
    // char may be signed, so the cast is needed for bytes from 80 up to become 128 to 255 and not
    // negative values.
    for (char c : members) set.insert(static_cast<uint8_t>(c));
    return set;
}

const std::string kWordBytes = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
const std::vector<CodePointRange> kWordRanges = {{0x30, 0x39}, {0x41, 0x5A},     {0x5F, 0x5F},
                                                 {0x61, 0x7A}, {0xC0, 0x24F},    {0x370, 0x3FF},
                                                 {0x4E00, 0x9FFF}, {0x1F600, 0x1F64F}};

struct NamedRecord {
    const char* name;
    ClassRunRecord record;
};

// One record for each way a class can be described: with a few ranges, with a large table, without
// ranges, and two that are byte-exact. All share min_len.
std::vector<NamedRecord> testRecords(uint32_t min_len) {
    ByteSet hex_and_high = bytesOf("0123456789abcdefx_$");
    // In this byte-exact class lone continuation bytes are members, unlike in the UTF-8 records,
    // where they break a run.
    hex_and_high.insertRange(0x80, 0xBF);
    std::span<const CodePointRange> word_table = unicodeWordTable();
    std::vector<CodePointRange> word_ranges(word_table.begin(), word_table.end());
    return {
        {"utf8 word", makeClassRunRecord(bytesOf(kWordBytes), kWordRanges, false, min_len)},
        {"unicode word table", makeClassRunRecord(bytesOf(kWordBytes), word_ranges, false, min_len)},
        {"utf8 word without ranges", makeClassRunRecord(bytesOf(kWordBytes), {}, false, min_len)},
        {"bytes with nibble tables", makeClassRunRecord(hex_and_high, {}, true, min_len)},
        {"bytes with two ranges", makeClassRunRecord(bytesOf("abcdefghijklmnopqrstuvwxyz0123456789"), {}, true, min_len)},
    };
}

// Text made of pieces, with long stretches of members so that long runs occur.
std::string randomClassText(std::mt19937_64& rng, size_t pieces) {
    static const std::vector<std::string> members = {"a", "Z", "7", "_", "x", "\xC3\xA9", "\xCE\xA9", "\xE4\xB8\xAD",
                                                     "\xF0\x9F\x98\x80"};
    // Besides plain separators these hold a valid character outside kWordRanges, stray and
    // truncated bytes, an encoded surrogate and an overlong form. A few of them are members in the
    // byte-exact record with high bytes.
    static const std::vector<std::string> others = {" ", "-", "\n", "\xE2\x82\xAC", "\x80", "\xBF", "\xC0", "\xFF",
                                                    "\xE4\xB8", "\xF0\x9F", "\xED\xA0\x80", "\xE0\x80\x80", "$"};
    std::string text;
    // Half of the texts take members at 95 percent, so that runs near the larger lengths turn up;
    // the rest break more often.
    double member_rate = (rng() % 2) ? 0.95 : 0.6;
    std::bernoulli_distribution member(member_rate);
    for (size_t i = 0; i < pieces; ++i) {
        const auto& from = member(rng) ? members : others;
        text += from[rng() % from.size()];
    }
    return text;
}

TEST(ClassRun, RunTestAgreesWithAScalarDecodingOracle) {
    std::mt19937_64 rng(23);
    // The lengths lie close around 64, with others well below it and beyond two blocks of 64.
    for (uint32_t min_len : {1u, 2u, 3u, 5u, 17u, 40u, 63u, 64u, 65u, 100u, 130u}) {
        for (const NamedRecord& named : testRecords(min_len)) {
            for (int round = 0; round < 150; ++round) {
                std::string text = randomClassText(rng, rng() % 260);
                ExactBuffer buffer(text);
                ASSERT_EQ(matchClassRun(named.record, buffer.view()), matchOracle(named.record, text))
                    << named.name << " min_len=" << min_len << " round " << round;
            }
        }
    }
}

TEST(ClassRun, FinderAgreesWithAScalarDecodingOracle) {
    std::mt19937_64 rng(29);
    for (uint32_t min_len : {1u, 2u, 4u, 30u, 64u, 70u}) {
        for (NamedRecord& named : testRecords(min_len)) {
            // findClassRun returns a span or nothing and has no undecided answer, so the UTF-8
            // record without ranges is left out.
            if (!named.record.byte_exact && named.record.code_point_ranges.empty()) continue;
            for (int round = 0; round < 150; ++round) {
                named.record.lazy = round % 5 == 0;
                // max_count is min_len plus 0 to 49, so it does not fall below the least length.
                named.record.max_count = round % 3 == 0 ? kUnboundedRun : min_len + static_cast<uint32_t>(rng() % 50);
                std::string text = randomClassText(rng, rng() % 260);
                ExactBuffer buffer(text);
                // The window may begin or end inside a multi-byte character; the bytes left over
                // then count as malformed on both sides. An empty text gets the window 0 to 0.
                uint64_t s = text.empty() ? 0 : rng() % text.size();
                uint64_t e = s + rng() % (text.size() - s + 1);
                ASSERT_EQ(findClassRun(named.record, buffer.view(), s, e), findOracle(named.record, text, s, e))
                    << named.name << " min_len=" << min_len << " round " << round << " window " << s << ".." << e;
            }
        }
    }
}

TEST(ClassRun, EdgeCases) {
    ClassRunRecord words = makeClassRunRecord(bytesOf(kWordBytes), kWordRanges, false, 5);
    EXPECT_EQ(matchClassRun(words, "-- abcde"), ClassRunResult::Match);
    EXPECT_EQ(matchClassRun(words, "-- abcd"), ClassRunResult::NoMatch);
    // Across a 64-byte block boundary: 40 members before it and 30 after.
    ClassRunRecord long_run = makeClassRunRecord(bytesOf(kWordBytes), {}, true, 64);
    std::string across = std::string(24, ' ') + std::string(70, 'a') + " ";
    EXPECT_EQ(matchClassRun(long_run, across), ClassRunResult::Match);
    // Blanks the 64th member at byte 87, which leaves runs of 63 and 6, one short of the 64
    // needed.
    across[24 + 63] = ' ';
    EXPECT_EQ(matchClassRun(long_run, across), ClassRunResult::NoMatch);
    // Two-byte characters count as characters, not bytes.
    ClassRunRecord three = makeClassRunRecord(bytesOf(kWordBytes), kWordRanges, false, 3);
    EXPECT_EQ(matchClassRun(three, " \xC3\xA9\xC3\xA9\xC3\xA9 "), ClassRunResult::Match);
    // Four bytes but two characters: a count of bytes would wrongly reach 3 here.
    EXPECT_EQ(matchClassRun(three, " \xC3\xA9\xC3\xA9 "), ClassRunResult::NoMatch);
    ClassRunRecord no_ranges = makeClassRunRecord(bytesOf(kWordBytes), {}, false, 3);
    EXPECT_EQ(matchClassRun(no_ranges, " \xC3\xA9\xC3\xA9\xC3\xA9 "), ClassRunResult::Undecided);
    EXPECT_EQ(matchClassRun(no_ranges, " ab cd "), ClassRunResult::NoMatch);
    // A stray continuation byte or a truncated sequence breaks the run.
    EXPECT_EQ(matchClassRun(three, "ab\x80" "cd"), ClassRunResult::NoMatch);
    EXPECT_EQ(matchClassRun(three, "ab\xC3"), ClassRunResult::NoMatch);
    // Ranges that reach into the surrogate block are not kept.
    std::vector<CodePointRange> surrogate = {{0xD000, 0xD900}};
    EXPECT_TRUE(makeClassRunRecord(bytesOf("a"), surrogate, false, 1).code_point_ranges.empty());
    // The finder takes the leftmost run even when a longer one follows, and
    // stops a run at max_count.
    ClassRunRecord finder = makeClassRunRecord(bytesOf(kWordBytes), {}, true, 2);
    finder.max_count = 4;
    EXPECT_EQ(findClassRun(finder, "a bc defghij", 0, 12), (MatchSpan{2, 4}));
    // The run starts at 2 and is seven long; max_count 4 ends it at 6.
    EXPECT_EQ(findClassRun(finder, "a defghij", 0, 9), (MatchSpan{2, 6}));
}

}  // namespace
}  // namespace prask
