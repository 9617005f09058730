#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libface/abi/result_set.h"

namespace prask::libface {
namespace {

struct Kind {
    const char* name;
    uint64_t spans;    // per hit, in a list
    bool eachOffset;  // told by their count instead
};

// A result set reads back every hit in order with its own spans, and the
// blocks it keeps them in fit the hits: lines with thousands of spans, lines
// with none, and the two taking turns leave no block mostly empty.
TEST(KeptHits, ReadsBackInOrderAndBlocksFitTheHits) {
    const Kind kinds[] = {{"many spans", 3000, false}, {"one span", 1, false}, {"each offset", 40, true}};
    const std::string text(4000, 'a');
    std::vector<ByteSpan> spans;
    for (uint64_t i = 0; i < 3000; ++i) spans.push_back({i, i + 1});
    for (int mix = 0; mix < 4; ++mix) {
        KeptHits kept;
        uint64_t used = 0;
        constexpr uint64_t kHits = 5000;
        // mix 0-2: one kind only; mix 3: the kinds in turn.
        auto kindOf = [&](uint64_t n) -> const Kind& { return kinds[mix < 3 ? mix : n % 3]; };
        for (uint64_t n = 0; n < kHits; ++n) {
            const Kind& kind = kindOf(n);
            const LineSpans lineSpans = kind.eachOffset ? LineSpans::emptyAtEachOffset(kind.spans)
                                                        : LineSpans(std::span(spans).first(kind.spans));
            kept.append({"path", n + 1, std::string_view(text).substr(0, kind.spans + 1), lineSpans, n % 2 == 1});
            used += sizeof(StoredHit) + (kind.eachOffset ? 0 : kind.spans * sizeof(ByteSpan));
        }
        EXPECT_EQ(kept.size(), kHits);
        KeptHits::Reader reader(kept);
        for (uint64_t n = 0; n < kHits; ++n, reader.advance()) {
            ASSERT_NE(reader.hit(), nullptr);
            const ReportedLine line = reader.block().reported(*reader.hit());
            const Kind& kind = kindOf(n);
            ASSERT_EQ(line.number, n + 1);
            EXPECT_EQ(line.is_context, n % 2 == 1);
            ASSERT_EQ(line.spans.size(), kind.spans);
            EXPECT_EQ(line.spans.eachOffset(), kind.eachOffset);
            const uint64_t last = kind.spans - 1;
            EXPECT_EQ(line.spans[last].start, last);
            EXPECT_EQ(line.spans[last].end, kind.eachOffset ? last : last + 1);
        }
        EXPECT_EQ(reader.hit(), nullptr);
        EXPECT_LT(kept.bytes().reservedBytes(), 2 * used + (4 << 20)) << "mix " << mix;
    }
}

// A set of a few hits holds a few pages, not the room of a large one: a host
// may keep many.
TEST(KeptHits, FewHitsHoldLittle) {
    const std::vector<ByteSpan> span{{0, 4}};
    for (uint64_t hits : {1, 100}) {
        KeptHits kept;
        for (uint64_t n = 0; n < hits; ++n) kept.append({"path", n + 1, "line", LineSpans(span), false});
        EXPECT_LE(kept.bytes().reservedBytes(), 64u << 10) << hits << " hits";
    }
}

}  // namespace
}  // namespace prask::libface
