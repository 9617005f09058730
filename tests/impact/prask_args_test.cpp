/*
 * Checks how prask's command words become options or one error message, and how a count word
 * becomes a number, without running the program. Word lists go through parse, which yields a
 * variant: the error table flattens it to a string with errorOf, while the option checks look
 * inside it. Number words skip the parser and go straight to parseCountWord.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/count_word.h"
#include "impact/prask_args.h"

namespace prask {
namespace {

// The words view string literals, so views kept in the result stay valid after the temporary
// vector is gone.
std::variant<PraskOptions, PraskArgError> parse(const std::vector<std::string_view>& words) {
    return parsePraskArgs(words);
}

std::string errorOf(const std::vector<std::string_view>& words) {
    const auto parsed = parse(words);
    const auto* error = std::get_if<PraskArgError>(&parsed);
    // No expected message equals "(parsed)", so a list that parses by mistake fails its row.
    return error ? error->message : "(parsed)";
}

TEST(PraskArgs, Errors) {
    const std::string usage = "usage: prask prask SYMBOL [--budget N] [--json] [ROOT...]\n";
    struct Case {
        std::vector<std::string_view> words;
        std::string message;
    };
    const Case cases[] = {
        {{}, usage},
        {{"--json"}, usage},
        {{"--", }, usage},
        {{"", "src"}, "prask prask: empty SYMBOL\n"},
        {{"foo", "-x"}, "prask prask: unknown flag -x\n"},
        {{"foo", "--budget"}, "--budget needs a number\n"},
        {{"--budget", "1_", "foo"}, "--budget: bad number: 1_\n"},
        // The first error met wins; SYMBOL is checked after the last word.
        {{"", "--budget", "x"}, "--budget: bad number: x\n"},
        {{"foo", "--jsn", "--budget", "x"}, "prask prask: unknown flag --jsn\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.words), c.message) << c.words.size();
}

TEST(PraskArgs, Words) {
    // An unknown dash word in first place is SYMBOL; after "foo" the same "-x" is an error.
    auto parsed = parse({"-x", "foo"});
    auto* options = std::get_if<PraskOptions>(&parsed);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->symbol, "-x");
    EXPECT_EQ(options->roots, std::vector<std::string_view>{"foo"});

    parsed = parse({"--json", "--budget", "9", "foo", "-", "--", "--json", "--budget", "src"});
    // The pointer reaches into parsed, so it is fetched again after each assignment.
    options = std::get_if<PraskOptions>(&parsed);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->symbol, "foo");
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(options->roots, (std::vector<std::string_view>{"-", "--json", "--budget", "src"}));
    EXPECT_TRUE(options->json);
    EXPECT_EQ(options->budget, 9u);

    parsed = parse({"foo", "--budget", "3", "a", "--budget", "+4"});
    options = std::get_if<PraskOptions>(&parsed);
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(options->json);
    EXPECT_EQ(options->budget, 4u);  // the last one counts
    EXPECT_EQ(options->roots, std::vector<std::string_view>{"a"});

    parsed = parse({"foo"});
    // Without --budget the value is empty, which differs from a budget of 0.
    EXPECT_EQ(std::get<PraskOptions>(parsed).budget, std::nullopt);
}

TEST(PraskArgs, BudgetNumbers) {
    struct Case {
        std::string_view word;
        std::optional<uint64_t> value;
    };
    // Underscores may stand, even doubled, only between digits. A minus passes only for zero, and
    // one past UINT64_MAX is refused, not wrapped.
    const Case cases[] = {
        {"1_000", 1000},
        {"1__000", 1000},
        {"+7", 7},
        {"-0", 0},
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"+_1", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCountWord(c.word), c.value) << c.word;
}

}  // namespace
}  // namespace prask
