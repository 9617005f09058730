// A small source tree in memory for the analysis: files added in path order,
// and the report's rows written as "path via unit" or "path:line in unit", so
// a table of trees reads as the report would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "impact/analyze_symbol.h"

namespace prask::test {

struct SmallTree {
    std::vector<std::string> paths;
    std::vector<std::string> bodies;

    SmallTree& add(std::string_view path, std::string_view body) {
        paths.emplace_back(path);
        bodies.emplace_back(body);
        return *this;
    }

    // The report of one worker, checked against that of four: the rows may
    // not depend on how the files were shared out.
    ImpactReport report(std::string_view symbol) const {
        const std::vector<std::string_view> path_views(paths.begin(), paths.end());
        const std::vector<std::string_view> body_views(bodies.begin(), bodies.end());
        Result<ImpactReport> one = analyzeSymbol(body_views, path_views, symbol, 1);
        const Result<ImpactReport> four = analyzeSymbol(body_views, path_views, symbol, 4);
        EXPECT_TRUE(one.has_value() && four.has_value());
        if (!one || !four) return {};
        EXPECT_EQ(rippleOf(*one), rippleOf(*four));
        EXPECT_EQ(dependentsOf(*one), dependentsOf(*four));
        return std::move(*one);
    }

    std::vector<std::string> ripple(std::string_view symbol) const { return rippleOf(report(symbol)); }
    std::vector<std::string> dependents(std::string_view symbol) const { return dependentsOf(report(symbol)); }

    std::vector<std::string> rippleOf(const ImpactReport& report) const {
        std::vector<std::string> rows;
        for (const RippleRow& row : report.ripple) rows.push_back(std::string(paths[row.document]) + " via " +
                                                                  std::string(row.via));
        return rows;
    }

    std::vector<std::string> dependentsOf(const ImpactReport& report) const {
        std::vector<std::string> rows;
        for (const DependentRow& row : report.dependents) {
            rows.push_back(std::string(paths[row.document]) + ":" + std::to_string(row.line) + " in " +
                           std::string(row.unit));
        }
        return rows;
    }
};

}  // namespace prask::test
