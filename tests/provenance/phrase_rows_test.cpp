#include "provenance/phrase_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provenance/codex_shelf.h"
#include "provenance/cross_parse.h"
#include "support/codex_shelf_writer.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

// A shelf that marks only the row of the text's start: locating an
// occurrence walks back to it, one step a byte. The run's locate steps are
// shared evenly, and a phrase whose share runs out is drifted without a
// source; the others are located as usual.
TEST(PhraseRows, PhrasesPastTheLocateBoundDriftWithoutASource) {
    test::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += "line " + std::to_string(1000 + i) + " of the file\n";  // 22 bytes a line
    const std::string path = dir.write("f.txt", bytes).string();
    const std::vector<test::ShelfFile> files{{path, bytes}};
    Result<CodexShelf> shelf = parseCodexShelf(test::writeShelf(files, {.sample_rate = 1'000'000}));
    ASSERT_TRUE(shelf.has_value());

    // Lines at text positions 220, 2200 and 4180: that many steps each.
    const std::string text = "line 1010 of the file\x01line 1100 of the file\x01line 1190 of the file";
    const std::vector<ProvenancePhrase> phrases = crossParse(shelf->index, text);
    ASSERT_EQ(phrases.size(), 5u);
    PhraseRowsRequest request{.text = text, .min_phrase = 12, .context = 0, .root_prefix = ""};

    request.locate_step_budget = 3 * 2500;
    PhraseRows rows = buildPhraseRows(*shelf, phrases, request, 2);
    ASSERT_EQ(rows.error, Error::None);
    EXPECT_EQ(rows.rows, path + ":11\n    line 1010 of the file\n" + path +
                             ":101\n    line 1100 of the file\n(drift) (not in corpus)  \"line 1190 of the file\"\n");
    EXPECT_EQ(rows.located, 2u);
    EXPECT_EQ(rows.drifted, 1u);
    EXPECT_EQ(rows.skipped, 2u);
    EXPECT_EQ(rows.past_bound, 1u);

    request.locate_step_budget = 3 * 200;
    rows = buildPhraseRows(*shelf, phrases, request, 2);
    EXPECT_EQ(rows.located, 0u);
    EXPECT_EQ(rows.past_bound, 3u);

    request.locate_step_budget = kLocateStepBudget;
    rows = buildPhraseRows(*shelf, phrases, request, 2);
    EXPECT_EQ(rows.located, 3u);
    EXPECT_EQ(rows.past_bound, 0u);
}

}  // namespace
}  // namespace prask
