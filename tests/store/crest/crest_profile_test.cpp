// Crest profiles: the lane table on small texts, and the vector scan (two
// halves for long inputs) against a one-lane-at-a-time reference.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <utility>

#include "store/crest/crest_record.h"

namespace prask::store {
namespace {

using Lanes = std::array<uint16_t, kCrestLanes>;

// Compares crest profiles with expected lanes from three sources: whole lane arrays written out by
// hand, single lanes picked from tricky texts, and a slow reference scan. lanesWith and range
// build the hand-written arrays; lanes they don't name stay zero, so a whole-array comparison also
// catches a lane that should have stayed empty. The reference covers the byte lanes alone, which
// leaves the letter, digit and space lanes to the hand-written cases.
Lanes lanesWith(std::initializer_list<std::pair<std::initializer_list<int>, uint16_t>> values) {
    Lanes lanes{};
    for (const auto& [which, value] : values) {
        for (int lane : which) lanes[lane] = value;
    }
    return lanes;
}

// Both ends are inclusive. The lanes come in by value and are returned, so calls can be nested to
// fill several ranges of one array.
Lanes range(int first, int last, uint16_t value, Lanes lanes = {}) {
    for (int k = first; k <= last; ++k) lanes[k] = value;
    return lanes;
}

TEST(CrestProfile, LaneTable) {
    struct Case {
        const char* what;
        std::string text;
        Lanes lanes;
    };
    // The letter is two bytes long: 2 in the lanes that count bytes, 1 in those that count
    // characters, and nothing in the ASCII lanes 0 to 14.
    Lanes accented = range(15, 29, 2, range(30, 44, 1));
    accented[kLaneLetter] = 1;
    Lanes letters = lanesWith({{{1, 3, 4, 5, 16, 18, 19, 20, 31, 33, 34, 35, kLaneLetter}, 3}});
    // The longest white space run is tab, newline, space, which gives 3; lanes 8, 23 and 38 take
    // the space character but not the tab or newline, so they stay at 1.
    Lanes mixed = lanesWith({{{6, 21, 36, kLaneSpace}, 3}, {{8, 23, 38}, 1}, {{1, 3, 4, 5, 16, 18, 19, 20}, 1},
                             {{31, 33, 34, 35, kLaneLetter}, 1}});
    const Case cases[] = {
        {"empty", "", Lanes{}},
        {"three letters", "aaa", letters},
        {"one non-ASCII letter", "\xC3\xA9", accented},
        {"white space run", "a b\t\n x", mixed},
    };
    for (const Case& c : cases) EXPECT_EQ(profileCrest(c.text).lanes, c.lanes) << c.what;
}

TEST(CrestProfile, SingleLanes) {
    struct Case {
        const char* what;
        std::string text;
        int lane;
        uint16_t value;
    };
    // Literals are split after an escape because "\xFFcd" would read as one long hex escape. The
    // malformed texts expect a letter run of 2: "ab" and "cd" must not join across the bad bytes,
    // though the byte lanes do run on through them, as 5 and 7 show.
    const Case cases[] = {
        {"run capped", std::string(70'000, 'a'), 3, 65535},
        {"invalid byte ends the letter run", "ab\xFF" "cd", kLaneLetter, 2},
        {"hex or non-ASCII bytes", "ab\xFF" "cd", 16, 5},
        {"no-break spaces are white space", "\xC2\xA0\xC2\xA0 ", kLaneSpace, 3},
        {"no-break spaces are no ASCII space", "\xC2\xA0\xC2\xA0 ", 6, 1},
        {"no-break spaces are no space byte", "\xC2\xA0\xC2\xA0 ", 8, 1},
        {"Arabic-Indic digits", "\xD9\xA0\xD9\xA1\xD9\xA2", kLaneDigit, 3},
        {"Arabic-Indic digits in bytes", "\xD9\xA0\xD9\xA1\xD9\xA2", 15, 6},
        {"letters beyond the BMP", "a\xC3\xA9\xF0\x9D\x90\x80" "b", kLaneLetter, 4},
        {"characters of word bytes", "a\xC3\xA9\xF0\x9D\x90\x80" "b", 35, 4},
        {"bytes of word bytes", "a\xC3\xA9\xF0\x9D\x90\x80" "b", 20, 8},
        {"encoded surrogate", "ab\xED\xA0\x80" "cd", kLaneLetter, 2},
        {"encoded surrogate, characters", "ab\xED\xA0\x80" "cd", 35, 5},
        {"encoded surrogate, bytes", "ab\xED\xA0\x80" "cd", 20, 7},
        {"overlong form", "ab\xC0\xAF" "cd", kLaneLetter, 2},
        {"above U+10FFFF", "ab\xF4\x90\x80\x80" "cd", kLaneLetter, 2},
        {"cut short by the end", "ab\xC3", kLaneLetter, 2},
        {"underscore is a word byte", "e_f", 5, 3},
        {"underscore class", "e_f", 13, 1},
        {"underscore is no punctuation", "e_f", 7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(profileCrest(c.text).lanes[c.lane], c.value) << c.what;
}

// One lane at a time, byte by byte: the rule the vector scan must follow.
Lanes referenceByteLanes(std::string_view text) {
    Lanes lanes{};
    for (int k = 0; k < kCrestByteLanes; ++k) {
        const int base = k % kCrestBaseClasses;
        uint32_t run = 0;
        for (unsigned char b : text) {
            const bool in = inBaseClass(b, base) || (k >= 15 && b >= 0x80);
            // A continuation byte keeps the run alive without adding to it, so C3 A9 counts as 1
            // in lanes 30 and up but as 2 in lanes 15 to 29.
            const uint32_t step = k >= 30 && b >= 0x80 && b <= 0xBF ? 0 : 1;
            // The cap is applied in 32 bits, before the cast to 16 bits in the next step, so a
            // long run stays at 65535 and cannot wrap to a small number.
            run = in ? std::min<uint32_t>(run + step, 65535) : 0;
            lanes[k] = std::max<uint16_t>(lanes[k], static_cast<uint16_t>(run));
        }
    }
    return lanes;
}

TEST(CrestProfile, VectorScanMatchesTheReferenceAcrossTheSeam) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (size_t length : {4095u, 4096u, 4097u, 9000u, 70001u}) {
        for (int shape = 0; shape < 3; ++shape) {
            // Shape 0 is one unbroken run. At length 70001 it also passes the cap, which a join of
            // two halves must respect.
            std::string text(length, 'a');
            if (shape == 1) {
                // Bytes are drawn singly, so C3 and A9 also turn up alone or in the wrong order;
                // the byte lanes need no valid UTF-8.
                for (char& c : text) c = "a1 _.\xC3\xA9/"[random() % 8];
            }
            if (shape == 2) {
                // One run across the middle, noise around it.
                for (char& c : text) c = "-;"[random() % 2];
                // The run is 600 bytes long with 300 on each side of the middle. A scan that
                // failed to join its halves would report 300 in lanes that hold 'x' but not the
                // noise.
                for (size_t i = length / 2 - 300; i < length / 2 + 300; ++i) text[i] = 'x';
            }
            Lanes got = profileCrest(text).lanes;
            Lanes want = referenceByteLanes(text);
            for (int k = 0; k < kCrestByteLanes; ++k) {
                EXPECT_EQ(got[k], want[k]) << "length " << length << " shape " << shape << " lane " << k;
            }
        }
    }
    // A check that does not lean on the reference, in case both scans share a mistake.
    EXPECT_EQ(profileCrest(std::string(5000, 'q')).lanes[3], 5000);
}

}  // namespace
}  // namespace prask::store
