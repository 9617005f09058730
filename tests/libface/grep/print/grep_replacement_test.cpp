// Replacement templates over capture slots, and the replacement of a line's
// matches.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "grep_printer_fixture.h"
#include "libface/grep/print/line_writers.h"
#include "libface/grep/print/replacement.h"

namespace prask::grep {
namespace {

// Named groups over fixed slots; findCaptures finds every occurrence of one
// byte (or, with an empty needle, the empty string at every position), with
// group 1 equal to the whole match.
class FakeCaptures : public CaptureSearch {
public:
    explicit FakeCaptures(std::string needle = "x") : needle_(std::move(needle)) {}
    uint64_t slotCount() const override { return 6; }
    bool findCaptures(std::string_view line, uint64_t start, std::span<int64_t> slots) override {
        size_t at = line.find(needle_, start);
        if (at == std::string_view::npos) return false;
        std::fill(slots.begin(), slots.end(), kNoSlot);
        slots[0] = slots[2] = static_cast<int64_t>(at);
        slots[1] = slots[3] = static_cast<int64_t>(at + needle_.size());
        return true;
    }
    std::optional<uint64_t> groupNumber(std::string_view name) const override {
        static const std::map<std::string, uint64_t, std::less<>> names{{"foo", 1}, {"bar", 2}};
        auto found = names.find(name);
        if (found == names.end()) return std::nullopt;
        return found->second;
    }

private:
    std::string needle_;
};

TEST(GrepReplacementTest, ExpandsTemplates) {
    const std::string line = "a-b";
    // Groups: 0 = "a-b", 1 = "a", 2 = "b"; 2 unset where the case says so.
    const std::vector<int64_t> both{0, 3, 0, 1, 2, 3};
    const std::vector<int64_t> no_two{0, 3, 0, 1, kNoSlot, kNoSlot};
    struct Case {
        std::string_view replacement;
        const std::vector<int64_t>* slots;
        std::string expected;
    };
    const std::vector<int64_t> past_end{0, 3, 0, 9, 2, 3};
    const std::vector<int64_t> reversed{0, 3, 2, 1, 2, 3};
    const Case cases[] = {
        {"$1-$2", &both, "a-b"},
        {"$1-$2", &no_two, "a-"},
        {"$$1", &both, "$1"},
        {"$", &both, "$"},
        {"${}x", &both, "$x"},
        {"x$", &both, "x$"},
        {"$%", &both, "$%"},
        {"$foo.bar", &both, "a.bar"},
        {"${bar}z", &both, "bz"},
        {"${2", &both, "b"},
        {"$foo_x", &both, ""},  // no group foo_x
        {"[$0]", &both, "[a-b]"},
        {"$3", &both, ""},            // past the slots
        {"$4294967296", &both, ""},   // more than 32 bits
        {"$2147483648", &both, ""},   // doubled, wraps to group 0 in 32 bits
        {"${4294967295}", &both, ""},
        {"$01", &both, "a"},
        {"$1", &past_end, ""},  // a group must lie inside the line
        {"$1", &reversed, ""},
    };
    FakeCaptures capture;
    for (const Case& test : cases) {
        std::string out;
        expandReplacement(capture, out, test.replacement, line, *test.slots);
        EXPECT_EQ(out, test.expected) << test.replacement;
    }
}

TEST(GrepReplacementTest, ReplacesTheMatchesOfALine) {
    struct Case {
        std::string needle;
        std::string buffer;
        std::string replacement;
        std::string expected;
        std::vector<uint64_t> starts;
        bool word = false;
    };
    const Case cases[] = {
        {"b", "abcb\n", "[$0]", "a[b]c[b]", {1, 5}},
        {"b", "abcb\n", "", "ac", {1, 2}},
        // Empty matches: every position but the end of the buffer's last line.
        {"", "ab", "-", "-a-b", {0, 2}},
        {"", "ab\n", "-", "-a-b-", {0, 2, 4}},
        {"ab", "ab xab ab\n", "<$1>", "<ab> xab <ab>", {0, 9}, true},
    };
    for (const Case& test : cases) {
        PrinterFixture fixture("x", test.buffer);
        FakeCaptures capture(test.needle);
        fixture.state.capture = &capture;
        fixture.state.settings.word = test.word;
        ReplacedLine replaced = replaceLineMatches(fixture.state, test.replacement, fixture.lines.at(0));
        EXPECT_EQ(replaced.text, test.expected) << test.buffer;
        EXPECT_EQ(replaced.starts, test.starts) << test.buffer;
    }
}

TEST(GrepReplacementTest, WithoutACaptureSearchLinesPrintUnchanged) {
    PrinterFixture fixture("b", "abcb\n");
    ReplacedLine replaced = replaceLineMatches(fixture.state, "X", fixture.lines.at(0));
    EXPECT_EQ(replaced.text, "abcb");
    EXPECT_TRUE(replaced.starts.empty());
}

TEST(GrepReplacementTest, OnlyMatchingAndPerMatchLinesPrintExpansions) {
    PrinterFixture fixture("b", "abcb\n");
    FakeCaptures capture("b");
    fixture.state.settings.replacement = "<$1>";
    fixture.state.settings.column = true;
    PrintedLine line{fixture.lines.at(0), 1, true, true};
    fixture.state.capture = &capture;
    EXPECT_EQ(writeOnlyMatching(fixture.state, "p", line), 2u);
    EXPECT_EQ(fixture.state.output, "2:<b>\n4:<b>\n");
    fixture.state.output.clear();
    // Per-match lines start at each expansion of the replaced line "a<b>c<b>".
    EXPECT_EQ(writePerMatchLines(fixture.state, "p", line), 2u);
    EXPECT_EQ(fixture.state.output, "2:abcb\n6:abcb\n");
    // Without a capture search a template changes nothing: the matched text.
    fixture.state.capture = nullptr;
    fixture.state.output.clear();
    EXPECT_EQ(writeOnlyMatching(fixture.state, "p", line), 2u);
    EXPECT_EQ(fixture.state.output, "2:b\n4:b\n");
}

}  // namespace
}  // namespace prask::grep
