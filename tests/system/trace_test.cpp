/*
 * Checks how the trace settings come about: parseTraceLenses turns a text into a bit mask, and
 * configureTrace applies that mask, the output format and the diagnostics channel to the global
 * runState. The fixture collects the resulting lines in a vector and clears the environment after
 * each test.
 */
#include "system/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "system/diagnostics.h"

namespace prask {
namespace {

TEST(TraceLenses, Parsing) {
    struct Case {
        std::string value;
        uint32_t lens;
        std::optional<std::string> unknown;
    };
    // Commas, spaces and tabs separate names and empty pieces are skipped, but a newline or
    // semicolon stays part of the name. Case is ignored. "warm, FAULT" gives bits 3 and 8, or
    // 0x108. "all" sets every bit and drops the unknown name, whether that stands before or after
    // it.
    const Case cases[] = {
        {"", 0, std::nullopt},
        {"warm, FAULT", (1u << 3) | (1u << 8), std::nullopt},
        {"warm,,;", 1u << 3, ";"},
        {"bogus,also-bogus", 0, "bogus"},
        {"bogus,all", 0xFFFFFFFFu, std::nullopt},
        {"ALL,bogus", 0xFFFFFFFFu, std::nullopt},
        {"warm\nfault", 0, "warm\nfault"},
        {"\tlink walk,,index ", (1u << 9) | (1u << 10) | (1u << 5), std::nullopt},
        {"amend journal reconcile rank query session", 0b11010111u, std::nullopt},
        {"warm;fault", 0, "warm;fault"},
    };
    for (const Case& c : cases) {
        ParsedLenses parsed = parseTraceLenses(c.value);
        EXPECT_EQ(parsed.lens, c.lens) << c.value;
        EXPECT_EQ(parsed.unknown.has_value(), c.unknown.has_value()) << c.value;
        // The mismatch check above does not stop the test, so both values must be present before
        // they are dereferenced.
        if (parsed.unknown && c.unknown) {
            EXPECT_EQ(*parsed.unknown, *c.unknown);
        }
    }
}

class ConfigureTrace : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv("ZODE_TRACE");
        ::unsetenv("ZODE_TRACE_FORMAT");
        // Comes after the unsetenv calls because configureTrace reads these variables and would
        // otherwise apply the test's values again.
        configureTrace(TraceConfig{});
    }
    std::vector<std::string> lines;
    TraceConfig listConfig(bool defaultJson = false) {
        return TraceConfig{.list = &lines, .mode = DiagnosticsMode::List, .default_json = defaultJson};
    }
};

TEST_F(ConfigureTrace, NotesOnlyTheFirstUnknownLens) {
    ::setenv("ZODE_TRACE", "index,bogus,also-bogus", 1);
    configureTrace(listConfig());
    // The unknown names do not cancel the known one: index still sets bit 5.
    EXPECT_EQ(runState.lens, 1u << 5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "prask: note: TRACE names no lens 'bogus'\n");
}

TEST_F(ConfigureTrace, PresetLensesSkipTheEnvironment) {
    ::setenv("ZODE_TRACE", "bogus", 1);
    // With preset_given the mask is taken as it is, and the missing note about "bogus" shows that
    // the variable was not parsed.
    configureTrace(TraceConfig{.list = &lines, .mode = DiagnosticsMode::List, .preset_lenses = 7, .preset_given = true});
    EXPECT_EQ(runState.lens, 7u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ConfigureTrace, DiscardModeDropsLines) {
    ::setenv("ZODE_TRACE", "fault,bogus", 1);
    // A list is at hand, so a line that reached it, or standard error, shows.
    testing::internal::CaptureStderr();
    configureTrace(TraceConfig{.list = &lines, .mode = DiagnosticsMode::Discard});
    EXPECT_EQ(runState.diagnostics.mode, DiagnosticsMode::Discard);
    // The fault lens is on even here, so it is the mode, not the lens, that keeps the next line
    // from appearing.
    EXPECT_TRUE(traceOn(TraceLens::Fault));
    traceSpared("anything", Error::OutOfMemory);
    emitDiagnostic({"a line\n"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(lines.empty());
    // The same lines in list mode do arrive.
    configureTrace(listConfig());
    traceSpared("anything", Error::OutOfMemory);
    EXPECT_EQ(lines, (std::vector<std::string>{"prask: note: TRACE names no lens 'bogus'\n",
                                               "spared anything: OutOfMemory\n"}));
}

TEST_F(ConfigureTrace, SparedLinesOnlyUnderTheFaultLens) {
    configureTrace(listConfig());
    traceSpared("keep offer (costs only this answer's reuse next run)", Error::OutOfMemory);
    EXPECT_TRUE(lines.empty());
    ::setenv("ZODE_TRACE", "fault", 1);
    configureTrace(listConfig());
    traceSpared("compact doc bodies (keeps the scattered layout)", Error::OutOfMemory);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "spared compact doc bodies (keeps the scattered layout): OutOfMemory\n");
}

TEST_F(ConfigureTrace, Format) {
    struct Case {
        const char* value;
        bool defaultJson;
        uint8_t format;
    };
    // An unset variable, given as nullptr, leaves the choice to default_json. A set one decides
    // alone: "JSON" gives 1 in either case, while "" and "json " with its trailing space give 0
    // even when the default is JSON.
    for (const Case& c : {Case{nullptr, false, 0}, Case{nullptr, true, 1}, Case{"JSON", false, 1},
                          Case{"json", true, 1}, Case{"json ", true, 0}, Case{"jsonl", false, 0},
                          Case{"", true, 0}, Case{"text", true, 0}}) {
        if (c.value) ::setenv("ZODE_TRACE_FORMAT", c.value, 1);
        else ::unsetenv("ZODE_TRACE_FORMAT");
        configureTrace(listConfig(c.defaultJson));
        EXPECT_EQ(runState.trace_format, c.format) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace prask
