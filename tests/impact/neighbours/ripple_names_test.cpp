/*
 * Builds ranked rows by hand, each a unit name and a document number, and checks both results of
 * rippleNames. The names come back filtered, without repeats and capped, in row order. The file
 * flags are indexed by document number and ignore the filter and the cap, so a row whose name is
 * dropped still marks its file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "impact/neighbours/ripple_names.h"

namespace prask {
namespace {

DependentRow row(std::string_view unit, uint32_t document) { return {unit, document, 1, 0, 0, 0}; }

TEST(RippleNames, CommonShortAndSymbolNamesAreLeftOut) {
    const std::vector<DependentRow> rows = {row("", 0),     row("abc", 1),  row("seed", 2), row("init", 3),
                                            row("parse", 4), row("name", 5), row("items_of", 6),
                                            // No caller follows main, nor a catch or control block.
                                            row("main", 7),  row("catch", 8), row("switch", 9)};
    const RippleNames chosen = rippleNames(rows, "seed");
    EXPECT_EQ(chosen.names, std::vector<std::string_view>{"items_of"});
    // Ten rows over documents 0 to 9 give ten flags, all set, even for the empty unit and for the
    // seed's own name.
    EXPECT_EQ(chosen.dependent_files, std::vector<bool>(10, true));
}

// Units no caller follows by their name: special methods and constructors,
// module loading, conversions every type has.
TEST(RippleNames, UnitsCalledByNoNameOfTheirs) {
    std::vector<DependentRow> rows;
    uint32_t document = 0;
    for (std::string_view unit : {"__init__", "__new__", "__str__", "constructor", "__construct", "require",
                                  "require_once", "import", "toString", "String", "Error", "valueOf", "hashCode",
                                  "equals", "__private", "_init_", "to_string", "Stringer"}) {
        rows.push_back(row(unit, document++));
    }
    const RippleNames chosen = rippleNames(rows, "seed");
    // The survivors are near misses of dropped names: to_string against toString, Stringer against
    // String, _init_ against __init__.
    EXPECT_EQ(chosen.names, (std::vector<std::string_view>{"__private", "_init_", "to_string", "Stringer"}));
}

TEST(RippleNames, AtMostTwelveDistinctInRankingOrder) {
    std::vector<std::string> units;
    // Filled before any row is made, because row() takes a view and growing this vector could move
    // the characters.
    for (int i = 0; i < 13; ++i) units.push_back("unit" + std::to_string(i));
    // One unit in two documents takes one name slot but flags both 9 and 20.
    std::vector<DependentRow> rows = {row(units[0], 9), row(units[0], 20)};
    for (int i = 1; i < 13; ++i) rows.push_back(row(units[i], static_cast<uint32_t>(i)));
    const RippleNames chosen = rippleNames(rows, "seed");
    ASSERT_EQ(chosen.names.size(), kMaxRippleNames);
    EXPECT_EQ(chosen.names.front(), "unit0");
    EXPECT_EQ(chosen.names.back(), "unit11");
    // Rows past the cap still name dependent files.
    EXPECT_TRUE(chosen.dependent_files[12]);
    EXPECT_TRUE(chosen.dependent_files[9] && chosen.dependent_files[20]);
    EXPECT_FALSE(chosen.dependent_files[13]);
}

}  // namespace
}  // namespace prask
