#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "impact/report/report_writers.h"

namespace prask {
namespace {

constexpr std::array<std::string_view, 6> kPaths = {"src/config.c",     "src/main.c", "gen/bind.c",
                                                     "src/config_old.c", "src/app.c",  "README.md"};

// Every section holds rows; row costs under a budget: dependents 7, 6, 6;
// the dependency 8; the comment 7; the twin 8; the ripple row 7.
ImpactReport fullReport() {
    ImpactReport report;
    report.symbol = "parseConfig";
    report.kind = SymbolKind::Function;
    report.definition_sites = {{0, 88, 0}};
    report.dependents = {{"run", 1, 40, 0, 0, 0}, {"", 2, 12, 0, 1, 1}, {"x", 1, 50, 1, 1, 1}};
    report.dependencies = {{"helper", 0, 10}};
    report.twins = {{0.5, 3}};
    report.ripple = {{"run", 4}};
    report.comments = {{"a\xE2\x82"
                        "b",
                        5, 3}};
    report.files = 6;
    report.files_with_symbol = 4;
    report.dependents_found = 7;
    report.dependencies_found = 1;
    report.comments_found = 2;
    report.twins_found = 1;
    report.ripple_found = 1;
    report.omitted = 5;
    report.notes = {"tab\there"};
    return report;
}

const std::string kFullText =
    "prask parseConfig  [function]\n"
    "seed:\n"
    "  src/config.c:88\n"
    "direct dependents (3 of 7):\n"
    "  src/main.c:40  in run  [use]\n"
    "  gen/bind.c:12  [str gen]\n"
    "  src/main.c:50  in x  [def gen]\n"
    "direct dependencies (1):\n"
    "  helper  src/config.c:10\n"
    "comments (1 of 2):\n"
    "  README.md:3  \"a\\342\\202b\"\n"  // no UTF-8: quoted
    "tangential twins (1):\n"
    "  src/config_old.c  dist=0.50\n"
    "tangential ripple (1 of 1):\n"
    "  src/app.c  via run (hops=2)\n"
    "omitted: 5\n"
    "note: tab\there\n";

std::string jsonWith(std::string_view dependents, std::string_view dependencies, std::string_view twins,
                     std::string_view ripple, std::string_view comments, uint64_t omitted) {
    return std::string(R"({"seed":{"symbol":"parseConfig","kind":"function","def":[)"
                       R"({"path":"src/config.c","line":88,"generated":false}]},"direct":{"dependents":[)") +
           std::string(dependents) + R"(],"dependencies":[)" + std::string(dependencies) +
           R"(]},"tangential":{"twins":[)" + std::string(twins) + R"(],"ripple":[)" + std::string(ripple) +
           R"(]},"comments":[)" + std::string(comments) +
           R"(],"stats":{"files":6,"with_symbol":4,"dependents":7,"dependencies":1,"twins":1,"ripple":1,)"
           R"("comments":2,"omitted":)" +
           std::to_string(omitted) + R"(,"short_name":false},"notes":["tab\there"]})" + "\n";
}

constexpr std::string_view kDependent1 = R"({"path":"src/main.c","line":40,"in":"run","use":"use","generated":false})";
constexpr std::string_view kDependent2 = R"({"path":"gen/bind.c","line":12,"in":"","use":"str","generated":true})";
constexpr std::string_view kDependent3 = R"({"path":"src/main.c","line":50,"in":"x","use":"def","generated":true})";
constexpr std::string_view kDependency = R"({"symbol":"helper","path":"src/config.c","line":10})";
constexpr std::string_view kTwin = R"({"path":"src/config_old.c","distance":0.5000})";
constexpr std::string_view kRipple = R"({"path":"src/app.c","via":"run","hops":2})";
// The cut three-byte sequence becomes two replacement characters.
constexpr std::string_view kComment =
    "{\"path\":\"README.md\",\"line\":3,\"text\":\"a\xEF\xBF\xBD\xEF\xBF\xBD"
    "b\"}";

TEST(ImpactText, EverySection) {
    const RenderedReport r = formatImpactText(fullReport(), kPaths, std::nullopt);
    EXPECT_EQ(r.bytes, kFullText);
    EXPECT_EQ(r.budget_omitted, 0u);
}

TEST(ImpactJson, EverySection) {
    const RenderedReport r = formatImpactJson(fullReport(), kPaths, std::nullopt);
    const std::string dependents =
        std::string(kDependent1) + "," + std::string(kDependent2) + "," + std::string(kDependent3);
    EXPECT_EQ(r.bytes, jsonWith(dependents, kDependency, kTwin, kRipple, kComment, 5));
    EXPECT_EQ(r.budget_omitted, 0u);
}

TEST(ImpactText, EmptyReport) {
    ImpactReport report;
    report.symbol = "nosuch";
    report.files = 3;
    report.notes = {"one", "two"};
    EXPECT_EQ(formatImpactText(report, {}, std::nullopt).bytes,
              "prask nosuch  [unknown]\nseed:\n  (no definition site found)\nnote: one\nnote: two\n");
    EXPECT_EQ(formatImpactJson(report, {}, std::nullopt).bytes,
              R"({"seed":{"symbol":"nosuch","kind":"unknown","def":[]},"direct":{"dependents":[],"dependencies":[]},)"
              R"("tangential":{"twins":[],"ripple":[]},"comments":[],"stats":{"files":3,"with_symbol":0,)"
              R"("dependents":0,"dependencies":0,"twins":0,"ripple":0,"comments":0,"omitted":0,"short_name":false},)"
              R"("notes":["one","two"]})"
              "\n");
}

// A first row dearer than the budget is left out while a later, cheaper one
// still fits; the omitted line adds the rows the budget kept out.
TEST(ImpactText, BudgetSkipsDearRowsOnly) {
    const RenderedReport r = formatImpactText(fullReport(), kPaths, 6);
    EXPECT_EQ(r.budget_omitted, 6u);
    EXPECT_EQ(r.bytes,
              "prask parseConfig  [function]\n"
              "seed:\n"
              "  src/config.c:88\n"
              "direct dependents (3 of 7):\n"
              "  gen/bind.c:12  [str gen]\n"
              "direct dependencies (1):\n"
              "comments (1 of 2):\n"
              "tangential twins (1):\n"
              "tangential ripple (1 of 1):\n"
              "omitted: 11\n"
              "note: tab\there\n");
}

// Text charges comments before twins and ripple, JSON after them, so one
// budget keeps the comment in text and the ripple row in JSON.
TEST(ImpactBudget, SectionOrderDiffers) {
    const uint64_t budget = 7 + 6 + 6 + 8 + 7;
    const RenderedReport text = formatImpactText(fullReport(), kPaths, budget);
    EXPECT_EQ(text.budget_omitted, 2u);
    EXPECT_NE(text.bytes.find("  README.md:3  \"a"), std::string::npos);
    EXPECT_EQ(text.bytes.find("src/app.c"), std::string::npos);
    EXPECT_EQ(text.bytes.find("src/config_old.c"), std::string::npos);

    const RenderedReport json = formatImpactJson(fullReport(), kPaths, budget);
    EXPECT_EQ(json.budget_omitted, 2u);
    const std::string dependents =
        std::string(kDependent1) + "," + std::string(kDependent2) + "," + std::string(kDependent3);
    EXPECT_EQ(json.bytes, jsonWith(dependents, kDependency, "", kRipple, "", 7));
}

TEST(ImpactBudget, ZeroKeepsHeadersOnly) {
    const RenderedReport text = formatImpactText(fullReport(), kPaths, 0);
    EXPECT_EQ(text.budget_omitted, 7u);
    EXPECT_EQ(text.bytes,
              "prask parseConfig  [function]\nseed:\n  src/config.c:88\ndirect dependents (3 of 7):\n"
              "direct dependencies (1):\ncomments (1 of 2):\ntangential twins (1):\ntangential ripple (1 of 1):\n"
              "omitted: 12\nnote: tab\there\n");
    const RenderedReport json = formatImpactJson(fullReport(), kPaths, 0);
    EXPECT_EQ(json.budget_omitted, 7u);
    EXPECT_EQ(json.bytes, jsonWith("", "", "", "", "", 12));
}

TEST(RowBudget, Cost) {
    RowBudget budget(9);
    EXPECT_TRUE(budget.admit("abcd", "efg"));  // 7 / 4 + 4 = 5
    EXPECT_FALSE(budget.admit("abcdefgh", ""));  // 6: 11 > 9
    EXPECT_TRUE(budget.admit("abc", ""));       // 4: exactly 9
    EXPECT_FALSE(budget.admit("", ""));
    EXPECT_EQ(budget.omitted(), 2u);
    RowBudget none(std::nullopt);
    EXPECT_TRUE(none.admit(std::string(1000, 'x'), ""));
    EXPECT_EQ(none.omitted(), 0u);
}

// Text from outside (the symbol, the names and lines of files) that holds a
// control byte other than tab, or bytes that are not UTF-8, is quoted as a
// path is, so that a row stays one line and no escape reaches the terminal;
// JSON keeps its own escapes.
TEST(ImpactText, QuotesOutsideTextThatIsNoPlainLine) {
    ImpactReport report;
    report.symbol = "\x1b]0;pwned\afrob";
    report.definition_sites = {{0, 1, 0}};
    report.dependents = {{"a\nb", 1, 2, 0, 0, 0}};
    report.dependencies = {{"del\x7f", 0, 3}};
    report.comments = {{"/* escsym \x1b]0;pwned\a \x1b[2J */", 5, 4}, {"caf\xC3\xA9\tok", 5, 5}};
    report.ripple = {{"v\rw", 4}};
    EXPECT_EQ(formatImpactText(report, kPaths, std::nullopt).bytes,
              "prask \"\\033]0;pwned\\afrob\"  [unknown]\n"
              "seed:\n"
              "  src/config.c:1\n"
              "direct dependents (1 of 0):\n"
              "  src/main.c:2  in \"a\\nb\"  [use]\n"
              "direct dependencies (1):\n"
              "  \"del\\177\"  src/config.c:3\n"
              "comments (2 of 0):\n"
              "  README.md:4  \"/* escsym \\033]0;pwned\\a \\033[2J */\"\n"
              "  README.md:5  caf\xC3\xA9\tok\n"
              "tangential ripple (1 of 0):\n"
              "  src/app.c  via \"v\\rw\" (hops=2)\n");
    const std::string json = formatImpactJson(report, kPaths, std::nullopt).bytes;
    EXPECT_NE(json.find(R"("symbol":"\u001b]0;pwned\u0007frob")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("text":"/* escsym \u001b]0;pwned\u0007 \u001b[2J */")"), std::string::npos) << json;
    VerbRunSummary summary{.symbol = "a\nb", .kind = "unknown"};
    EXPECT_TRUE(formatRunSummary(summary).starts_with("prask: \"a\\nb\" [unknown] ")) << formatRunSummary(summary);
}

VerbRunSummary sampleSummary() {
    return {.symbol = "parse\xFF",
            .kind = "type",
            .files = 10,
            .files_with_symbol = 3,
            .dependents = 4,
            .dependencies = 0,
            .twins = 1,
            .ripple = 2,
            .comments = 5,
            .omitted = 6,
            .load_ms = 12.4,
            .compute_ms = 0.6};
}

TEST(RunSummaryLine, Text) {
    EXPECT_EQ(formatRunSummary(sampleSummary()),
              "prask: \"parse\\377\" [type] \xC2\xB7 10 files (3 with symbol) \xC2\xB7 4 dep / 0 deps / 1 twins / "
              "2 ripple / 5 comments \xC2\xB7 6 omitted \xC2\xB7 load 12 ms \xC2\xB7 compute 1 ms\n");
}

// The symbol is repaired so the record stays valid JSON.
TEST(RunSummaryLine, JsonRecord) {
    EXPECT_EQ(formatRunRecord(sampleSummary()),
              "{\"verb\":\"prask\",\"symbol\":\"parse\xEF\xBF\xBD\",\"kind\":\"type\",\"files\":10,"
              "\"files_with_symbol\":3,\"dependents\":4,\"dependencies\":0,\"twins\":1,\"ripple\":2,\"comments\":5,"
              "\"omitted\":6,\"load_ms\":12,\"compute_ms\":1}\n");
}

}  // namespace
}  // namespace prask
