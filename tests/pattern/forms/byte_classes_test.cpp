/*
 * Checks two things made from byte sets: the search plan of a set, with its weight and spacing,
 * and the split of the 256 byte values into classes whose members the byte sets of the NFA states
 * do not tell apart. The expected figures are worked out by hand.
 */
#include "pattern/forms/byte_classes.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace prask {
namespace {

ByteSet setOf(std::string_view bytes) {
    ByteSet set;
    for (char c : bytes) set.insert(static_cast<uint8_t>(c));
    return set;
}

TEST(ByteSetPlan, WorkedFigures) {
    ByteSetPlan q = makeByteSetPlan(setOf("q"));
    // single is 0x100 plus the byte, 0x71 for q, so 0 is free to mean that the set is not a single
    // byte. Spacing is 65,535 / 93 = 704.
    EXPECT_EQ(q.single, 0x171);
    EXPECT_EQ(q.range_count, 0);
    EXPECT_EQ(q.weight(), 93);
    EXPECT_EQ(q.spacing(), 704);

    EXPECT_EQ(makeByteSetPlan(ByteSet{}).score, 0xFFFF0000u);
    // A plan holds eight ranges at most; a ninth run gives a range_count of 0, not a list cut off
    // at eight.
    EXPECT_EQ(makeByteSetPlan(setOf("acegikmoq")).range_count, 0);  // nine runs
    ByteSetPlan eight = makeByteSetPlan(setOf("acegikmo"));
    EXPECT_EQ(eight.range_count, 8);
    EXPECT_EQ(eight.ranges[7].lo, 'o');

    ByteSet lower;
    lower.insertRange('a', 'z');
    ByteSetPlan letters = makeByteSetPlan(lower);
    EXPECT_EQ(letters.single, 0);
    ASSERT_EQ(letters.range_count, 1);
    EXPECT_EQ(letters.ranges[0].lo, 0x61);
    EXPECT_EQ(letters.ranges[0].hi, 0x7A);

    // Bytes of frequency 0 count as 1 each.
    ByteSet unseen;
    unseen.insertRange(0x10, 0x13);
    EXPECT_EQ(makeByteSetPlan(unseen).weight(), 4);
    EXPECT_EQ(makeByteSetPlan(unseen).spacing(), 65535 / 4);
    // The weight is capped.
    ByteSet all;
    all.insertRange(0, 255);
    // With the cap, the spacing of the full set is 1 and does not fall to 0.
    EXPECT_EQ(makeByteSetPlan(all).weight(), 65535);
    EXPECT_EQ(makeByteSetPlan(all).spacing(), 1);
}

TEST(ByteClasses, Refinement) {
    ByteClassMap none = buildByteClasses({}, false);
    EXPECT_EQ(none.count, 1);
    EXPECT_EQ(none.class_of['x'], 0);
    ByteClassMap word = buildByteClasses({}, true);
    EXPECT_EQ(word.count, 2);
    EXPECT_EQ(word.class_of['!'], 0);
    EXPECT_EQ(word.class_of['_'], 1);
    // A class is represented by its largest byte: 0xFF outside the word bytes, z among them.
    EXPECT_EQ(word.representative[0], 0xFF);
    EXPECT_EQ(word.representative[1], 'z');

    NfaState digits;
    digits.kind = NfaKind::ByteClass;
    digits.bytes.insertRange('0', '9');
    NfaState split;
    split.kind = NfaKind::Split;
    split.bytes.insertRange('a', 'z');  // not a byte class: its set is never read
    NfaState five;
    five.kind = NfaKind::ByteClass;
    five.bytes.insertRange('5', '7');
    NfaState states[] = {digits, split, five};
    ByteClassMap map = buildByteClasses(states, false);
    // Classes numbered by their smallest byte: below '0', 0-4 and 8-9, 5-7, above '9'.
    EXPECT_EQ(map.count, 3);
    EXPECT_EQ(map.class_of['0'], 1);
    EXPECT_EQ(map.class_of['9'], 1);
    EXPECT_EQ(map.class_of['6'], 2);
    // Bytes below '0' and above '9' share class 0, because no byte class separates them. Were the
    // split's a to z read, 'a' would get a class of its own and the count would be 4.
    EXPECT_EQ(map.class_of['a'], 0);
    EXPECT_EQ(map.representative[1], '9');
    EXPECT_EQ(map.representative[2], '7');

    // Every byte its own class: 256 classes, and refinement stops there.
    std::vector<NfaState> singles;
    for (unsigned b = 0; b < 256; ++b) {
        NfaState s;
        s.kind = NfaKind::ByteClass;
        s.bytes.insert(static_cast<uint8_t>(b));
        singles.push_back(s);
    }
    ByteClassMap full = buildByteClasses(singles, true);
    EXPECT_EQ(full.count, 256);
    for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(full.representative[full.class_of[b]], b);
}

}  // namespace
}  // namespace prask
