// A small source tree in memory for the analysis: files by path, and the
// report's rows written as the text report reads them: seed sites as
// "path:line", dependents as "path:line in unit", dependency rows as "name
// path:line", ripple rows as "path via unit". Every report is made with one
// worker and with four, which must agree: the rows may not depend on how the
// files were shared out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/analyze_symbol.h"

namespace prask::test {

struct ImpactTree {
    std::vector<std::pair<std::string, std::string>> files;  // path, body

    ImpactTree() = default;
    ImpactTree(std::initializer_list<std::pair<std::string_view, std::string_view>> listed) {
        for (const auto& [path, body] : listed) files.emplace_back(path, body);
    }

    ImpactTree& add(std::string_view path, std::string_view body) {
        files.emplace_back(path, body);
        return *this;
    }

    struct Found {
        std::vector<std::string> seeds;         // path:line
        std::vector<std::string> dependents;    // path:line in unit
        std::vector<std::string> dependencies;  // name path:line
        std::vector<std::string> ripple;        // path via unit
        uint64_t dependencies_found = 0;
        uint64_t ripple_found = 0;

        bool operator==(const Found&) const = default;
    };

    // The report of one worker, checked against that of four.
    ImpactReport report(std::string_view symbol) const {
        const Result<ImpactReport> four = analyzeWith(symbol, 4);
        Result<ImpactReport> one = analyzeWith(symbol, 1);
        EXPECT_TRUE(one.has_value() && four.has_value());
        if (!one || !four) return {};
        EXPECT_EQ(found(*one), found(*four));
        return std::move(*one);
    }

    Found analyze(std::string_view symbol) const { return found(report(symbol)); }
    std::vector<std::string> ripple(std::string_view symbol) const { return rippleOf(report(symbol)); }
    std::vector<std::string> dependents(std::string_view symbol) const { return dependentsOf(report(symbol)); }

    Found found(const ImpactReport& report) const {
        Found rows;
        rows.dependents = dependentsOf(report);
        rows.ripple = rippleOf(report);
        rows.dependencies_found = report.dependencies_found;
        rows.ripple_found = report.ripple_found;
        for (const DefinitionSite& site : report.definition_sites) {
            rows.seeds.push_back(path(site.document) + ":" + std::to_string(site.line));
        }
        for (const DependencyRow& row : report.dependencies) {
            rows.dependencies.push_back(std::string(row.name) + " " + path(row.document) + ":" +
                                        std::to_string(row.line));
        }
        return rows;
    }

    std::vector<std::string> rippleOf(const ImpactReport& report) const {
        std::vector<std::string> rows;
        for (const RippleRow& row : report.ripple) rows.push_back(path(row.document) + " via " + std::string(row.via));
        return rows;
    }

    std::vector<std::string> dependentsOf(const ImpactReport& report) const {
        std::vector<std::string> rows;
        for (const DependentRow& row : report.dependents) {
            rows.push_back(path(row.document) + ":" + std::to_string(row.line) + " in " + std::string(row.unit));
        }
        return rows;
    }

    // "path:line  in unit  [tag]" in report order, the tag `use`, `def` or
    // `str`, with " gen" for generated code.
    std::vector<std::string> taggedDependentsOf(const ImpactReport& report) const {
        std::vector<std::string> rows;
        for (const DependentRow& row : report.dependents) {
            std::string text = path(row.document) + ":" + std::to_string(row.line);
            if (!row.unit.empty()) text += "  in " + std::string(row.unit);
            rows.push_back(text + "  [" + std::string(dependentUseName(row)) + (row.gen ? " gen" : "") + "]");
        }
        return rows;
    }
    std::vector<std::string> taggedDependents(std::string_view symbol) const {
        return taggedDependentsOf(report(symbol));
    }

    std::string path(uint32_t document) const { return files[document].first; }

private:

    Result<ImpactReport> analyzeWith(std::string_view symbol, size_t workers) const {
        std::vector<std::string_view> paths, bodies;
        for (const auto& [path, body] : files) {
            paths.push_back(path);
            bodies.push_back(body);
        }
        return analyzeSymbol(bodies, paths, symbol, workers);
    }
};

// One tree of a table: what it shows, its files, the symbol asked for and
// the dependency rows it must give, in order.
struct DependencyCase {
    std::string_view shows;
    ImpactTree tree;
    std::string_view symbol;
    std::vector<std::string> rows;
};

inline void expectRows(const std::vector<DependencyCase>& cases) {
    for (const DependencyCase& c : cases) {
        SCOPED_TRACE(c.shows);
        EXPECT_EQ(c.tree.analyze(c.symbol).dependencies, c.rows);
    }
}

}  // namespace prask::test
