// The crest query algebra: class groups, concatenation, insertion with its
// merge of the cheapest pair, and the sieve test.
#include <gtest/gtest.h>

#include <set>

#include "store/crest/crest_group.h"

namespace prask::store {
namespace {

// Builds small crest groups by hand, joins or inserts them, and checks the results lane by lane.
// Groups start as byte classes or as hand-set fields, pass through crestConcat or crestInsert, and
// are compared by number or by mutual subsumption. The sieve test leaves groups aside and sets
// query alternatives and record lanes directly.
ByteSet setOf(std::initializer_list<uint8_t> bytes) {
    ByteSet set;
    for (uint8_t b : bytes) set.insert(b);
    return set;
}

CrestGroup classOf(uint8_t b) { return crestGroupFromClass(setOf({b}), 1, setOf({b})); }

// Two groups count as equal when each subsumes the other, so equality follows the query algebra,
// not a comparison of raw fields.
bool same(const CrestGroup& a, const CrestGroup& b) { return crestSubsumes(a, b) && crestSubsumes(b, a); }

TEST(CrestGroup, ClassOfOneLetter) {
    const CrestGroup g = classOf('a');
    // The byte lanes repeat the base classes at a distance of 15: 1, 3, 4 and 5 hold 'a', and so
    // do 16, 18, 19, 20 and 31, 33, 34, 35.
    const std::set<int> in = {1, 3, 4, 5, 16, 18, 19, 20, 31, 33, 34, 35};
    for (int k = 0; k < kCrestByteLanes; ++k) {
        const bool member = in.contains(k);
        EXPECT_EQ(g.longest_run[k], member ? 1 : 0) << k;
        EXPECT_EQ(g.lead_run[k], member ? 1 : 0) << k;
        EXPECT_EQ(g.tail_run[k], member ? 1 : 0) << k;
        EXPECT_EQ(g.all_in_lane[k], member ? 1 : 0) << k;
        EXPECT_EQ(g.has_breaker[k], member ? 0 : 1) << k;
    }
    for (int k = kCrestByteLanes; k < kCrestLanes; ++k) EXPECT_EQ(g.all_in_lane[k] | g.has_breaker[k], 0) << k;
    EXPECT_EQ(g.minBytes, 1);
    EXPECT_EQ(g.minChars, 1);
}

TEST(CrestGroup, ClassOfNonAsciiCharacters) {
    ByteSet high;
    high.insertRange(0x80, 0xFF);
    ByteSet lead;
    lead.insertRange(0xC0, 0xFF);
    const CrestGroup g = crestGroupFromClass(high, 2, lead);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(g.has_breaker[k], 1) << k;
    for (int k = 15; k < 45; ++k) {
        // Each character has at least two bytes: lanes 15 to 29 count bytes and give 2, lanes 30
        // to 44 count characters and give 1.
        EXPECT_EQ(g.longest_run[k], k < 30 ? 2 : 1) << k;
        EXPECT_EQ(g.all_in_lane[k], 1) << k;
    }

    // A continuation byte among the lead set neither counts nor breaks.
    const CrestGroup c = crestGroupFromClass(setOf({'a', 0x85}), 1, setOf({'a', 0x85}));
    // Each flag must hold for both bytes of the class. In lane 33 'a' counts but 0x85 does not; in
    // lane 30 'a' breaks the run but 0x85 does not.
    for (int k = 30; k < 45; ++k) EXPECT_EQ(c.all_in_lane[k] | c.has_breaker[k], 0) << k;
}

TEST(CrestGroup, Concatenation) {
    const CrestGroup aa = crestConcat(classOf('a'), classOf('a'));
    for (int k : {3, 18, 33}) {
        EXPECT_EQ(aa.longest_run[k], 2) << k;
        EXPECT_EQ(aa.lead_run[k], 2) << k;
        EXPECT_EQ(aa.tail_run[k], 2) << k;
    }
    EXPECT_EQ(aa.minBytes, 2);
    EXPECT_EQ(aa.minChars, 2);

    // The space of "x x" is closed on both sides: an inner run.
    const CrestGroup xsx = crestConcat(crestConcat(classOf('x'), classOf(' ')), classOf('x'));
    for (int k : {6, 8, 21, 23, 36, 38}) EXPECT_EQ(xsx.inner_runs[0][k], 1) << k;
    for (int k : {3, 4, 5}) {
        // Each 'x' touches an end of the group, where a neighbour could still lengthen its run, so
        // it stays a lead or tail run.
        EXPECT_EQ(xsx.inner_runs[0][k], 0) << k;
        EXPECT_EQ(xsx.lead_run[k], 1) << k;
        EXPECT_EQ(xsx.tail_run[k], 1) << k;
    }

    const CrestGroup b = classOf('b');
    EXPECT_TRUE(same(crestConcat(neutralCrestGroup(), b), b));
    EXPECT_TRUE(same(crestConcat(b, neutralCrestGroup()), b));

    CrestGroup big = classOf('a');
    big.minBytes = big.minChars = 65000;
    // 65000 + 65000 must stop at 65535; wrapped to 16 bits the sum would be 64464.
    big.longest_run[3] = big.lead_run[3] = big.tail_run[3] = 65000;
    const CrestGroup sum = crestConcat(big, big);
    EXPECT_EQ(sum.minBytes, 65535);
    EXPECT_EQ(sum.longest_run[3], 65535);
}

TEST(CrestGroup, Insertion) {
    CrestSet set;
    crestInsert(set, classOf('a'));
    crestInsert(set, classOf('a'));
    EXPECT_EQ(set.count, 1);

    // Weaker than everything: replaces every group.
    crestInsert(set, classOf('x'));
    EXPECT_EQ(set.count, 2);
    CrestGroup weakest;
    crestInsert(set, weakest);
    EXPECT_EQ(set.count, 1);

    // Nine groups, none subsuming another, each pair as far apart: the ninth
    // merges slots 0 and 1.
    CrestSet nine;
    for (int i = 0; i < 9; ++i) {
        CrestGroup g;
        // Group i is zero in lane i alone, so of two groups each is stronger in one lane and
        // neither can absorb the other.
        for (int k = 0; k < 9; ++k) g.longest_run[k] = k == i ? 0 : 1;
        crestInsert(nine, g);
    }
    ASSERT_EQ(nine.count, 8);
    for (int slot = 0; slot < 8; ++slot) {
        int zeros = 0;
        for (int k = 0; k < 9; ++k) zeros += nine.groups[slot].longest_run[k] == 0 ? 1 : 0;
        EXPECT_EQ(zeros, slot == 0 ? 2 : 1) << slot;
    }
    EXPECT_EQ(nine.groups[0].longest_run[0], 0);
    EXPECT_EQ(nine.groups[0].longest_run[1], 0);
}

TEST(CrestGroup, Sieve) {
    QueryCrest query;
    CrestRecord record;
    EXPECT_FALSE(crestRejectsFile(query, record));
    EXPECT_FALSE(crestIsSelective(query));

    query.count = 2;
    // A file survives if it meets one alternative in full: lane 3 at 4 or more, or else lane 0 at
    // 2 and lane 5 at 3.
    query.alternatives[0][3] = 4;
    query.alternatives[1][0] = 2;
    query.alternatives[1][5] = 3;
    EXPECT_TRUE(crestIsSelective(query));
    record.lanes[3] = 4;
    EXPECT_FALSE(crestRejectsFile(query, record));
    record.lanes[3] = 3;
    EXPECT_TRUE(crestRejectsFile(query, record));
    record.lanes[0] = 2;
    record.lanes[5] = 3;
    EXPECT_FALSE(crestRejectsFile(query, record));
    record.lanes[5] = 2;
    EXPECT_TRUE(crestRejectsFile(query, record));

    // An alternative that asks for nothing is met by any record, so the whole query can no longer
    // reject a file.
    query.alternatives[1] = {};
    EXPECT_FALSE(crestRejectsFile(query, record));
    EXPECT_FALSE(crestIsSelective(query));
}

}  // namespace
}  // namespace prask::store
