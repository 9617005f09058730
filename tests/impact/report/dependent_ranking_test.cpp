#include <gtest/gtest.h>

#include <vector>

#include "impact/report/dependent_ranking.h"

namespace prask {
namespace {

DependentRow row(uint32_t line, int ranking_class, uint8_t def = 0) {
    return {"unit", 0, line, def, static_cast<uint8_t>(ranking_class & 1), static_cast<uint8_t>(ranking_class >> 1)};
}

std::vector<uint32_t> lines(const std::vector<DependentRow>& rows) {
    std::vector<uint32_t> out;
    for (const DependentRow& r : rows) out.push_back(r.line);
    return out;
}

TEST(DependentRanking, ClassesInOrderCollectionOrderWithin) {
    std::vector<DependentRow> empty;
    sortDependentRows(empty);
    EXPECT_TRUE(empty.empty());

    // Classes 2, 0, 3, 1, 0 come out 0, 0, 1, 2, 3, the class-0 rows in input order.
    std::vector<DependentRow> rows = {row(1, 2), row(2, 0), row(3, 3), row(4, 1), row(5, 0)};
    sortDependentRows(rows);
    EXPECT_EQ(lines(rows), (std::vector<uint32_t>{2, 5, 4, 1, 3}));

    // Only bit 0 of str and gen counts; def, unit, document and line never do.
    std::vector<DependentRow> flagged = {row(1, 1), row(2, 0, 1), row(3, 0)};
    flagged[0].str = 3;
    flagged[2].gen = 2;
    flagged[2].unit = "";
    sortDependentRows(flagged);
    EXPECT_EQ(lines(flagged), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_TRUE(compareDependentRows(row(9, 0), row(1, 1)));
    EXPECT_FALSE(compareDependentRows(row(1, 1), row(9, 1)));
}

TEST(DependentRanking, AuthoredUsesSurviveTheCap) {
    // 10 generated uses collected first, then 50 authored ones, then mentions:
    // the first 40 rows after the sort are the first 40 authored uses.
    std::vector<DependentRow> rows;
    for (uint32_t i = 0; i < 10; ++i) rows.push_back(row(1000 + i, 2));
    for (uint32_t i = 0; i < 50; ++i) rows.push_back(row(i, 0));
    for (uint32_t i = 0; i < 2000; ++i) rows.push_back(row(5000 + i, static_cast<int>(i % 4 == 0 ? 1 : 3)));
    sortDependentRows(rows);
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(rows[i].line, i);
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_FALSE(compareDependentRows(rows[i], rows[i - 1]));
        if (!compareDependentRows(rows[i - 1], rows[i])) {
            ASSERT_LT(rows[i - 1].line, rows[i].line);
        }
    }
}

}  // namespace
}  // namespace prask
