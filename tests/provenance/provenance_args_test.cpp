/*
 * Checks how the words after the provenance verb become options or one error message, without
 * running the binary. Two helpers unpack the parser's variant, one to its message and one to its
 * options, so that a case is a word list beside what it must yield. The number words that the
 * flags take are then tested directly against the parser of counts.
 */
#include "provenance/provenance_args.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/count_word.h"

namespace prask {
namespace {

using Args = std::vector<std::string_view>;

const std::string kUsage = "usage: prask provenance TEXT [--min-phrase N] [-C N] [--json]\n";

// A parse that succeeds yields "(no error)", so a case that should have been refused fails as a
// plain string mismatch.
std::string errorOf(const Args& args) {
    auto parsed = parseProvenanceArgs(args);
    const auto* error = std::get_if<ProvenanceArgError>(&parsed);
    return error ? error->message : "(no error)";
}

// A refused parse is recorded as a failure with its message, and default options are returned so
// that the test can go on.
ProvenanceOptions optionsOf(const Args& args) {
    auto parsed = parseProvenanceArgs(args);
    EXPECT_TRUE(std::holds_alternative<ProvenanceOptions>(parsed)) << errorOf(args);
    return std::holds_alternative<ProvenanceOptions>(parsed) ? std::get<ProvenanceOptions>(parsed)
                                                             : ProvenanceOptions{};
}

TEST(ProvenanceArgs, ErrorsInScanningOrder) {
    // The first fault met from left to right wins: "-C x abc def" reports the bad number, "abc def
    // -C x" the second operand. An empty TEXT is reported only after the scan, so an unknown flag
    // behind it comes first.
    const std::pair<Args, std::string> cases[] = {
        {{}, kUsage},
        {{"--json"}, kUsage},
        {{"abc", "def"}, kUsage},
        {{"abc", "-x"}, "prask provenance: unknown flag -x\n"},
        {{"abc", "--context=3"}, "prask provenance: unknown flag --context=3\n"},
        {{"abc", "-"}, kUsage},
        {{"--", "abc", "-x"}, kUsage},
        {{""}, "prask provenance: empty TEXT\n"},
        {{"", "--bogus"}, "prask provenance: unknown flag --bogus\n"},
        {{"abc", "-C"}, "-C needs a number\n"},
        {{"abc", "--context"}, "-C needs a number\n"},
        {{"abc", "-C", "-1"}, "-C: bad number: -1\n"},
        {{"abc", "--context", ""}, "-C: bad number: \n"},
        {{"abc", "--min-phrase"}, "--min-phrase needs a number\n"},
        {{"abc", "--min-phrase", "x"}, "--min-phrase: bad number: x\n"},
        {{"-C", "x", "abc", "def"}, "-C: bad number: x\n"},
        {{"abc", "def", "-C", "x"}, kUsage},
    };
    for (const auto& [args, message] : cases) EXPECT_EQ(errorOf(args), message) << args.size();
}

TEST(ProvenanceArgs, OptionsAndOperands) {
    // An unknown dash word is TEXT while no operand has been taken; after one, the same word is an
    // unknown flag.
    ProvenanceOptions o = optionsOf({"-x"});
    EXPECT_EQ(o.text, "-x");
    EXPECT_EQ(o.min_phrase, 12u);
    EXPECT_EQ(o.context, 2u);
    EXPECT_FALSE(o.json);

    o = optionsOf({"--context=3"});
    EXPECT_EQ(o.text, "--context=3");
    o = optionsOf({"-"});
    EXPECT_EQ(o.text, "-");
    o = optionsOf({"--", "--json"});
    EXPECT_EQ(o.text, "--json");
    EXPECT_FALSE(o.json);
    // A repeated flag's last value holds, and -C and --context set the same field: 1000 gives way
    // to 0, and 5 to 7.
    o = optionsOf({"-C", "1_000", "--json", "t", "--min-phrase", "+5", "--context", "-0", "--min-phrase", "7"});
    EXPECT_EQ(o.text, "t");
    EXPECT_EQ(o.context, 0u);
    EXPECT_EQ(o.min_phrase, 7u);
    EXPECT_TRUE(o.json);
    // The value is the next word, whatever it is.
    EXPECT_EQ(errorOf({"t", "-C", "--json"}), "-C: bad number: --json\n");
}

TEST(ProvenanceArgs, CountWords) {
    // Underscores may stand only between digits, even doubled, and a minus only before zero. One
    // past UINT64_MAX is refused, not wrapped or clamped.
    const std::pair<std::string_view, std::optional<uint64_t>> cases[] = {
        {"0", 0},
        {"12", 12},
        {"1_000", 1000},
        {"1__0", 10},
        {"+7", 7},
        {"-0", 0},
        {"-0_0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"+_1", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {" 1", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& [word, value] : cases) EXPECT_EQ(parseCountWord(word), value) << word;
}

}  // namespace
}  // namespace prask
