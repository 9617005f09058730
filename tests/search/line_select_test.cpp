// The line selection of `prask-probe match`: blocks narrowed down to lines
// select exactly the lines that isMatch selects one by one, over texts long
// enough for several blocks and many halvings, with empty lines, a line
// longer than a leaf block and a last line with or without its '\n'.
#include "support/line_select.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "pattern/matcher_builder.h"
#include "support/pattern_generator.h"

namespace prask {
namespace {

std::vector<std::string_view> linesAskedOneByOne(const CompiledMatcher& matcher, SearchScratch& scratch,
                                                 std::string_view text) {
    std::vector<std::string_view> selected;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (isMatch(matcher, scratch, line)) selected.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return selected;
}

std::string generatedText(test::PatternGenerator& generator, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (generator.pick(40) == 0) text += '\n';
        if (i == lines / 3) text += std::string(3000, 'q') + generator.text() + '\n';
        text += generator.text() + '\n';
    }
    if (generator.coin()) text.pop_back();
    return text;
}

TEST(LineSelect, NarrowedBlocksSelectTheLinesIsMatchSelects) {
    test::PatternGenerator generator(2312, test::PatternFlavour::Literal);
    for (int round = 0; round < 40; ++round) {
        const std::string pattern = generator.pattern();
        const MatcherOptions options{.pattern = pattern,
                                     .fixed_strings = round % 10 == 3,
                                     .case_insensitive = generator.coin(),
                                     .whole_word = generator.coin(),
                                     .use_pcre2 = round % 10 == 7};
        Result<CompiledMatcher> matcher = buildMatcher(options);
        if (!matcher) continue;
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
        ASSERT_TRUE(scratch) << pattern;
        const std::string text = generatedText(generator, 8000);

        std::vector<std::string_view> narrowed;
        forEachMatchingLine(*matcher, *scratch, text, [&](std::string_view line) { narrowed.push_back(line); });
        const std::vector<std::string_view> expected = linesAskedOneByOne(*matcher, *scratch, text);
        ASSERT_EQ(narrowed.size(), expected.size()) << "pattern '" << pattern << "'";
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(narrowed[i].data(), expected[i].data()) << "pattern '" << pattern << "' selection " << i;
            ASSERT_EQ(narrowed[i].size(), expected[i].size()) << "pattern '" << pattern << "' selection " << i;
        }
    }
}

}  // namespace
}  // namespace prask
